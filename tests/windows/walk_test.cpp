// A walk over every control of every window, as a screen reader and a reader of the screen
// meet them: each control the keyboard reaches has a name and a role, each value-bearing
// control a value, each check box its state; every caption fits its control; the text of
// the submasters and command windows stands out from its background.
#include "support/DeskFixture.h"
#include "support/WaitUntil.h"
#include "windows/OutputMonitor.h"
#include "windows/frmMain.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTabBar>
#include <QTextDocument>
#include <gtest/gtest.h>

#include <cmath>

using namespace lumi;

namespace {

struct Walk : ::testing::Test {
    Walk()
    {
        fx.desk->arrangeAllWindows(); // every window of the desk open
        fx.desk->showSoftPatch();
        fx.desk->showDeviceDialog();
        fx.desk->showAbout();
        QCoreApplication::processEvents();
    }
    std::vector<QWidget*> windows() const
    {
        std::vector<QWidget*> out;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && !top->objectName().isEmpty())
                out.push_back(top);
        return out;
    }
    static std::string where(QWidget* top, QWidget* w)
    {
        return top->objectName().toStdString() + "/" + w->objectName().toStdString() + " (" +
               w->metaObject()->className() + ")";
    }
    DeskFixture fx;
};

QString withoutMnemonic(QString text) { return text.remove(QRegularExpression(QStringLiteral("&(?!&)"))); }

double luminance(const QColor& c)
{
    auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour a widget's text stands on: its own background when it paints one, else the
// nearest parent's that does.
QColor backgroundOf(QWidget* w)
{
    for (QWidget* p = w; p; p = p->parentWidget())
        if (p->autoFillBackground() || !p->styleSheet().isEmpty() || p->isWindow())
            return p->palette().color(p->backgroundRole());
    return w->palette().color(QPalette::Window);
}

} // namespace

TEST_F(Walk, EveryControlTheKeyboardReachesHasANameARoleAndItsValueOrState)
{
    int walked = 0;
    for (QWidget* top : windows()) {
        for (QWidget* w : top->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(top) || !(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled())
                continue;
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
            ASSERT_NE(a, nullptr) << where(top, w);
            ++walked;
            EXPECT_FALSE(a->text(QAccessible::Name).trimmed().isEmpty()) << where(top, w) << " has no name";
            EXPECT_NE(a->role(), QAccessible::NoRole) << where(top, w);
            EXPECT_NE(a->role(), QAccessible::Client) << where(top, w) << " is read as a bare client area";
            if (qobject_cast<QAbstractSlider*>(w) || qobject_cast<QProgressBar*>(w)) {
                ASSERT_NE(a->valueInterface(), nullptr) << where(top, w) << " has no value";
                EXPECT_TRUE(a->valueInterface()->currentValue().isValid()) << where(top, w);
            }
            if (auto* b = qobject_cast<QAbstractButton*>(w); b && b->isCheckable()) {
                EXPECT_TRUE(a->state().checkable) << where(top, w) << " does not say it can be checked";
                EXPECT_EQ(bool(a->state().checked), b->isChecked()) << where(top, w);
            }
            // Only the control with the focus says it is focused.
            EXPECT_EQ(bool(a->state().focused), w->hasFocus()) << where(top, w);
        }
    }
    EXPECT_GT(walked, 100);
}

// The submasters window's page tabs (Qt's own tab interface says the current tab is focused
// whether or not the strip has the focus).
TEST_F(Walk, APageTabSaysItIsFocusedOnlyWhileItHasTheFocus)
{
    QWidget* subs = fx.desk->window(Window::Submasters);
    ASSERT_NE(subs, nullptr);
    auto* tabs = subs->findChild<QTabBar*>("TabStrip1");
    ASSERT_NE(tabs, nullptr);
    ASSERT_GE(tabs->count(), 1);
    QAccessibleInterface* strip = QAccessible::queryAccessibleInterface(tabs);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->role(), QAccessible::PageTabList);
    ASSERT_GE(strip->childCount(), tabs->count());

    auto checkTabs = [&](bool stripFocused, const char* when) {
        for (int i = 0; i < tabs->count(); ++i) {
            QAccessibleInterface* tab = strip->child(i);
            ASSERT_NE(tab, nullptr) << when;
            EXPECT_EQ(strip->indexOfChild(tab), i) << when;
            EXPECT_EQ(tab->role(), QAccessible::PageTab) << when;
            EXPECT_EQ(tab->text(QAccessible::Name), tabs->tabText(i)) << when;
            EXPECT_EQ(bool(tab->state().focused), stripFocused && i == tabs->currentIndex())
                << "tab " << tabs->tabText(i).toStdString() << " " << when;
            EXPECT_EQ(bool(tab->state().selected), i == tabs->currentIndex()) << when;
            EXPECT_TRUE(tab->state().focusable) << when;
            // Its place: where the tab stands, in the same pixels as every other control's.
            EXPECT_EQ(tab->rect(), QRect(tabs->mapToGlobal(tabs->tabRect(i).topLeft()), tabs->tabRect(i).size()));
        }
    };

    // The focus on another control of the window.
    subs->activateWindow();
    QWidget* other = subs->findChild<QWidget*>("cmdAllFull");
    ASSERT_NE(other, nullptr);
    other->setFocus();
    ASSERT_TRUE(waitUntil([&] { return other->hasFocus(); }));
    checkTabs(false, "while another control has the focus");
    EXPECT_EQ(strip->focusChild(), nullptr);

    tabs->setFocus();
    ASSERT_TRUE(waitUntil([&] { return tabs->hasFocus(); }));
    checkTabs(true, "while the tab strip has the focus");
    EXPECT_EQ(strip->focusChild(), strip->child(tabs->currentIndex()));
}

TEST_F(Walk, EveryCaptionFitsItsControl)
{
    int checked = 0;
    for (QWidget* top : windows()) {
        for (QWidget* w : top->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(top))
                continue;
            const QFontMetrics fm = w->fontMetrics();
            int need = 0, have = 0;
            QString text;
            if (auto* l = qobject_cast<QLabel*>(w)) {
                text = l->text();
                if (text.isEmpty() || l->wordWrap() || Qt::mightBeRichText(text) || !l->pixmap().isNull())
                    continue;
                if (l->buddy())
                    text = withoutMnemonic(text);
                for (const QString& line : text.split('\n'))
                    need = std::max(need, fm.horizontalAdvance(line));
                have = l->contentsRect().width() - 2 * l->margin() - l->indent() * (l->indent() > 0);
            } else if (auto* c = qobject_cast<QCheckBox*>(w); c && !c->text().isEmpty()) {
                text = withoutMnemonic(c->text());
                need = fm.horizontalAdvance(text) + c->style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                       c->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
                have = c->width();
            } else if (auto* r = qobject_cast<QRadioButton*>(w); r && !r->text().isEmpty()) {
                text = withoutMnemonic(r->text());
                need = fm.horizontalAdvance(text) + r->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) +
                       r->style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing);
                have = r->width();
            } else if (auto* b = qobject_cast<QPushButton*>(w); b && !b->text().isEmpty()) {
                text = withoutMnemonic(b->text());
                need = fm.horizontalAdvance(text) + 4;
                have = b->width();
            } else if (auto* g = qobject_cast<QGroupBox*>(w); g && !g->title().isEmpty()) {
                text = withoutMnemonic(g->title());
                need = fm.horizontalAdvance(text) + 2;
                have = g->width();
            } else if (auto* e = qobject_cast<QLineEdit*>(w); e && e->isReadOnly() && !e->text().isEmpty()) {
                text = e->text();
                need = fm.horizontalAdvance(text) + 4;
                have = e->width();
            } else {
                continue;
            }
            ++checked;
            EXPECT_LE(need, have) << where(top, w) << " clips \"" << text.toStdString() << "\": needs " << need
                                  << " px, has " << have;
        }
    }
    EXPECT_GT(checked, 100);
}

TEST_F(Walk, TextInTheSubmastersAndCommandWindowsStandsOutFromItsBackground)
{
    int checked = 0;
    for (Window win : {Window::Submasters, Window::Command}) {
        QWidget* top = fx.desk->window(win);
        ASSERT_NE(top, nullptr);
        for (QWidget* w : top->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(top))
                continue;
            w->ensurePolished();
            // A check box's box stands out from the strip it sits on.
            if (auto* c = qobject_cast<QCheckBox*>(w))
                EXPECT_GE(contrast(c->palette().color(QPalette::Base), backgroundOf(c->parentWidget())), 3.0)
                    << where(top, w);
            QString caption;
            if (auto* l = qobject_cast<QLabel*>(w))
                caption = l->text();
            else if (auto* b = qobject_cast<QAbstractButton*>(w))
                caption = b->text();
            if (caption.trimmed().isEmpty())
                continue;
            // A button's caption stands on the button's face; other captions on their own
            // background or their parent's.
            const bool face = qobject_cast<QPushButton*>(w) || w->inherits("QToolButton");
            const QColor text = face ? w->palette().color(QPalette::ButtonText) : w->palette().color(w->foregroundRole());
            const QColor back = face ? w->palette().color(QPalette::Button) : backgroundOf(w);
            ++checked;
            EXPECT_GE(contrast(text, back), 4.5) << where(top, w) << ": " << text.name().toStdString() << " on "
                                                 << back.name().toStdString();
        }
    }
    EXPECT_GT(checked, 30);
}

TEST_F(Walk, TheRunConsoleAndMonitorAreReadAsTheOperatorSeesThem)
{
    QWidget* run = fx.desk->window(Window::Run);
    // The crossfader is read as how far it stands toward Scene B.
    auto* xfader = run->findChild<QAbstractSlider*>("sliderXfader");
    ASSERT_NE(xfader, nullptr);
    fx.desk->console().setCrossfader(128);
    QAccessibleInterface* x = QAccessible::queryAccessibleInterface(xfader);
    ASSERT_NE(x->valueInterface(), nullptr);
    EXPECT_EQ(x->valueInterface()->currentValue().toInt(), 50);
    EXPECT_EQ(x->valueInterface()->maximumValue().toInt(), 100);
    EXPECT_EQ(x->role(), QAccessible::Slider);
    x->valueInterface()->setCurrentValue(100); // set through the accessibility interface
    EXPECT_EQ(fx.desk->console().state().xfader, 255);

    // Blackout says whether it is on.
    auto* blackout = run->findChild<QPushButton*>("cmdBlackout");
    ASSERT_NE(blackout, nullptr);
    QAccessibleInterface* b = QAccessible::queryAccessibleInterface(blackout);
    EXPECT_TRUE(b->state().checkable);
    EXPECT_FALSE(b->state().checked);
    blackout->click();
    EXPECT_TRUE(fx.desk->console().state().blackout != kFalse);
    EXPECT_TRUE(b->state().checked);
    fx.desk->playback().cmdBlackout_Click(); // off from elsewhere (keyboard, remote)
    EXPECT_FALSE(b->state().checked);

    // A scene without a title says so, instead of borrowing a neighbour's name.
    fx.desk->runTexts().set(RunTexts::SceneNameA, QString());
    auto* nameA = run->findChild<QLabel*>("lblSceneNameA");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(nameA)->text(QAccessible::Name), "Scene A: no title");
    fx.desk->runTexts().set(RunTexts::SceneNameA, "Dusk");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(nameA)->text(QAccessible::Name), "Dusk");

    // An output bar has its level as value.
    fx.desk->console().setCrossfader(0);
    fx.desk->console().setSlider(2, 50);
    fx.desk->console().updateLevels();
    QWidget* bar = fx.desk->outputMonitor()->findChild<QWidget*>("ProgBar_2");
    if (!bar)
        for (QWidget* w : fx.desk->outputMonitor()->findChildren<QWidget*>())
            if (w->accessibleName() == "Output level 3")
                bar = w;
    ASSERT_NE(bar, nullptr);
    QAccessibleInterface* o = QAccessible::queryAccessibleInterface(bar);
    ASSERT_NE(o->valueInterface(), nullptr);
    EXPECT_EQ(o->role(), QAccessible::ProgressBar);
    EXPECT_GT(o->valueInterface()->currentValue().toInt(), 0);
}
