#include "windows/AccessibleValues.h"

#include "windows/ProgBar.h"

#include <QAbstractSlider>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QRegularExpression>
#include <QTabBar>
#include <cmath>

namespace lumi {

namespace {

// A level bar: a progress bar with the bar's value.
class ProgBarAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ProgBarAccessible(ProgBar* bar) : QAccessibleWidget(bar, QAccessible::ProgressBar) {}
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        return t == QAccessible::ValueInterface ? static_cast<QAccessibleValueInterface*>(this)
                                                : QAccessibleWidget::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return QString::number(bar()->value());
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return bar()->value(); }
    void setCurrentValue(const QVariant&) override {} // shows, is not set
    QVariant maximumValue() const override { return bar()->max(); }
    QVariant minimumValue() const override { return bar()->min(); }
    QVariant minimumStepSize() const override { return 1; }

private:
    ProgBar* bar() const { return static_cast<ProgBar*>(widget()); }
};

// A slider read in percent of its travel; setting a percent moves it there.
class PercentSliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit PercentSliderAccessible(PercentSlider* s) : QAccessibleWidget(s, QAccessible::Slider) {}
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        return t == QAccessible::ValueInterface ? static_cast<QAccessibleValueInterface*>(this)
                                                : QAccessibleWidget::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return QString::number(slider()->percent()) + " %";
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return slider()->percent(); }
    void setCurrentValue(const QVariant& value) override
    {
        const int span = slider()->maximum() - slider()->minimum();
        slider()->setValue(slider()->minimum() + static_cast<int>(std::lround(value.toDouble() * span / 100.0)));
    }
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    PercentSlider* slider() const { return static_cast<PercentSlider*>(widget()); }
};

// One page tab of a tab strip. It says focused only while its strip has the keyboard focus
// and it is the current tab; selected says which page is shown.
class PageTabAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    PageTabAccessible(QTabBar* bar, int index) : bar_(bar), index_(index) {}

    bool isValid() const override { return bar_ && index_ < bar_->count(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override
    {
        QAccessibleInterface* p = parent();
        return p ? p->window() : nullptr;
    }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(bar_.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    void setText(QAccessible::Text, const QString&) override {}
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        switch (t) {
        case QAccessible::Name: {
            const QString name = bar_->accessibleTabName(index_);
            if (!name.isEmpty())
                return name;
            return QString(bar_->tabText(index_)).remove(QRegularExpression(QStringLiteral("&(?!&)")));
        }
        case QAccessible::Description: return bar_->tabToolTip(index_);
        case QAccessible::Help: return bar_->tabWhatsThis(index_);
        default: return {};
        }
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        const bool current = index_ == bar_->currentIndex();
        s.focusable = bar_->focusPolicy() != Qt::NoFocus;
        s.focused = current && bar_->hasFocus();
        s.selectable = true;
        s.selected = current;
        s.disabled = !bar_->isTabEnabled(index_);
        s.invisible = !bar_->isVisible() || !bar_->isTabVisible(index_);
        s.offscreen = !bar_->rect().intersects(bar_->tabRect(index_));
        return s;
    }
    // In the same (device-independent) pixels as every other control's place.
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect tab = bar_->tabRect(index_);
        return QRect(bar_->mapToGlobal(tab.topLeft()), tab.size());
    }
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name == pressAction() && isValid() && bar_->isTabEnabled(index_))
            bar_->setCurrentIndex(index_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<QTabBar> bar_;
    int index_;
};

// A tab strip: its page tabs, then its scroll arrows.
class TabBarAccessible : public QAccessibleWidget {
public:
    explicit TabBarAccessible(QTabBar* bar) : QAccessibleWidget(bar, QAccessible::PageTabList) {}
    ~TabBarAccessible() override
    {
        for (QAccessible::Id id : std::as_const(tabs_))
            QAccessible::deleteAccessibleInterface(id);
    }
    int childCount() const override { return tabBar()->count() + QAccessibleWidget::childCount(); }
    QAccessibleInterface* child(int index) const override
    {
        const int tabs = tabBar()->count();
        if (index < 0)
            return nullptr;
        if (index >= tabs)
            return QAccessibleWidget::child(index - tabs);
        auto it = tabs_.constFind(index);
        if (it != tabs_.constEnd())
            return QAccessible::accessibleInterface(*it);
        auto* tab = new PageTabAccessible(tabBar(), index);
        tabs_.insert(index, QAccessible::registerAccessibleInterface(tab));
        return tab;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child)
            return -1;
        if (child->role() == QAccessible::PageTab && !child->object()) {
            for (auto it = tabs_.constBegin(); it != tabs_.constEnd(); ++it)
                if (QAccessible::accessibleInterface(*it) == child)
                    return it.key();
            return -1;
        }
        const int i = QAccessibleWidget::indexOfChild(child);
        return i < 0 ? -1 : i + tabBar()->count();
    }
    QAccessibleInterface* focusChild() const override
    {
        return tabBar()->hasFocus() && tabBar()->currentIndex() >= 0 ? child(tabBar()->currentIndex()) : nullptr;
    }

private:
    QTabBar* tabBar() const { return static_cast<QTabBar*>(widget()); }
    mutable QHash<int, QAccessible::Id> tabs_;
};

QAccessibleInterface* factory(const QString& className, QObject* object)
{
    if (className == QLatin1StringView("QTabBar"))
        if (auto* bar = qobject_cast<QTabBar*>(object))
            return new TabBarAccessible(bar);
    if (className == QLatin1StringView("lumi::ProgBar"))
        if (auto* bar = qobject_cast<ProgBar*>(object))
            return new ProgBarAccessible(bar);
    if (className == QLatin1StringView("lumi::PercentSlider"))
        if (auto* s = qobject_cast<PercentSlider*>(object))
            return new PercentSliderAccessible(s);
    return nullptr;
}

} // namespace

void installAccessibleValues()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(factory);
}

PercentSlider::PercentSlider(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent)
{
    installAccessibleValues();
    connect(this, &QAbstractSlider::valueChanged, this, [this] {
        if (!QAccessible::isActive())
            return;
        QAccessibleValueChangeEvent e(this, percent());
        QAccessible::updateAccessibility(&e);
    });
}

int PercentSlider::percent() const
{
    const int span = maximum() - minimum();
    return span <= 0 ? 0 : static_cast<int>(std::lround(100.0 * (value() - minimum()) / span));
}

} // namespace lumi
