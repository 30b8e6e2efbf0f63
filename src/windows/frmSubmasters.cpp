#include "windows/frmSubmasters.h"

#include "platform/Twips_ui.h"
#include "show/SubmasterPanel.h"
#include "state/Console.h"
#include "state/Numbers.h"
#include "windows/AccessibleValues.h"
#include "windows/SubFader.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QMenuBar>
#include <QTabBar>
#include <algorithm>

namespace lumi {

// ---- Strip label and flash button ----

void StripLabel::contextMenuEvent(QContextMenuEvent* e)
{
    e->accept();
    emit rightClicked();
}

FlashButton::FlashButton(QWidget* parent) : QPushButton(parent)
{
    spaceRelease_.setSingleShot(true);
    spaceRelease_.setInterval(kSpaceReleaseMs);
    connect(&spaceRelease_, &QTimer::timeout, this, &FlashButton::letGo);
}

void FlashButton::press()
{
    if (held_)
        return;
    held_ = true;
    setDown(true);
    emit flashDown();
}

void FlashButton::letGo()
{
    spaceRelease_.stop();
    if (!held_)
        return;
    held_ = false;
    setDown(false);
    emit flashUp();
}

void FlashButton::mousePressEvent(QMouseEvent* e)
{
    spaceRelease_.stop(); // held by the mouse now
    press();
    e->accept();
}

void FlashButton::mouseReleaseEvent(QMouseEvent* e)
{
    letGo();
    e->accept();
}

void FlashButton::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Space) {
        // The key came back before its release took effect: the flash was never let go.
        if (spaceRelease_.isActive())
            spaceRelease_.stop();
        else if (!e->isAutoRepeat())
            press();
        e->accept();
        return;
    }
    QPushButton::keyPressEvent(e);
}

void FlashButton::keyReleaseEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Space) {
        if (!e->isAutoRepeat() && held_)
            spaceRelease_.start();
        e->accept();
        return;
    }
    QPushButton::keyReleaseEvent(e);
}

void FlashButton::focusOutEvent(QFocusEvent* e)
{
    letGo();
    QPushButton::focusOutEvent(e);
}

// ---- Window ----

namespace {
constexpr double kPitch = SubmasterPanel::kStripPitch;

QFont sansSerif(double points, bool bold)
{
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

void colour(QWidget* w, const QColor& background, const QColor& text)
{
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, background);
    p.setColor(QPalette::Text, text);
    w->setPalette(p);
}
} // namespace

frmSubmasters::frmSubmasters(Console& console, SubmasterPanel& panel, QWidget* parent)
    : QMainWindow(parent), console_(console), panel_(panel)
{
    setObjectName("frmSubmasters");
    setWindowTitle(QStringLiteral("Submasters"));
    setFont(sansSerif(8.25, true));

    QMenu* config = menuBar()->addMenu(QStringLiteral("Config"));
    config->setObjectName("mnuConfig");
    QAction* count = config->addAction(QStringLiteral("Number of Submasters"));
    count->setObjectName("mnuNumSubmasters");
    connect(count, &QAction::triggered, &panel_, &SubmasterPanel::askNumberOfSubmasters);

    board_ = new QWidget(this);
    board_->setObjectName("board");
    colour(board_, Qt::black, Qt::white);
    setCentralWidget(board_);

    installAccessibleValues(); // the page tabs say focused only while they have the focus
    tabs_ = new QTabBar(board_);
    tabs_->setObjectName("TabStrip1");
    tabs_->setAccessibleName(QStringLiteral("Submaster pages"));
    tabs_->setExpanding(false);
    tabs_->setDrawBase(false);
    placeTwips(tabs_, 15, 0, 10485, 390);
    connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
        if (filling_ || index < 0)
            return;
        panel_.setPageOffset(SubmasterPanel::pageOffsetOfKey(tabs_->tabData(index).toString()));
        fillStrips();
    });
    // A page chosen elsewhere (a control surface) shows here too.
    connect(&panel_, &SubmasterPanel::pageChanged, this, [this](int offset) {
        if (filling_)
            return;
        for (int i = 0; i < tabs_->count(); ++i)
            if (SubmasterPanel::pageOffsetOfKey(tabs_->tabData(i).toString()) == offset && tabs_->currentIndex() != i) {
                filling_ = true;
                tabs_->setCurrentIndex(i);
                filling_ = false;
            }
        fillStrips();
    });

    const QColor navy(0, 0, 64);
    auto heading = [&](const char* name, const QString& text, double l, double t, double w, double h, bool boxed) {
        auto* lbl = new QLabel(text, board_);
        lbl->setObjectName(name);
        if (boxed) {
            colour(lbl, navy, Qt::white);
            lbl->setAlignment(Qt::AlignCenter);
            lbl->setFont(sansSerif(8.25, false));
        } else {
            colour(lbl, Qt::black, Qt::white);
            lbl->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            lbl->setFont(sansSerif(8.25, false)); // "Independent" fits its column
        }
        placeTwips(lbl, l, t, w, h);
        return lbl;
    };
    heading("lblLabelHeading", QStringLiteral("Label"), 30, 570, 660, 270, true);
    heading("lblSceneHeading", QStringLiteral("Scene#"), 60, 840, 660, 270, true);
    heading("lblBumpHeading", QStringLiteral("Bump"), 390, 4785, 600, 240, false);
    heading("lblIndependentHeading", QStringLiteral("Independent"), 0, 5190, 1140, 240, false);
    heading("lblLTPHeading", QStringLiteral("LTP"), 345, 5475, 780, 240, false);

    auto* allFull = new QPushButton(QStringLiteral("All Full"), board_);
    allFull->setObjectName("cmdAllFull");
    placeTwips(allFull, 75, 1455, 885, 255);
    connect(allFull, &QPushButton::clicked, &panel_, &SubmasterPanel::allFull);
    auto* allZero = new QPushButton(QStringLiteral("All Zero"), board_);
    allZero->setObjectName("cmdAllZero");
    placeTwips(allZero, 75, 4365, 915, 285);
    connect(allZero, &QPushButton::clicked, &panel_, &SubmasterPanel::allZero);

    connect(&console_, &Console::submasterLevelChanged, this, [this](int s, int) {
        if (const int i = stripOf(s); i >= 0)
            showStrip(i);
    });
    connect(&console_, &Console::submasterFlagsChanged, this, [this](int s) {
        if (const int i = stripOf(s); i >= 0)
            showStrip(i);
    });
    connect(&console_, &Console::submastersChanged, this, &frmSubmasters::refreshFromState);
    connect(&console_, &Console::showDmxLevelsChanged, this, &frmSubmasters::fillStrips);
    connect(&panel_, &SubmasterPanel::submasterTextsChanged, this, [this](int s) {
        if (const int i = stripOf(s); i >= 0)
            showStrip(i);
    });
    connect(&panel_, &SubmasterPanel::layoutAsked, this, &frmSubmasters::layoutPages);

    setMinimumWidth(twipsToPixelsX(SubmasterPanel::kMinWidth));
    resize(twipsToPixelsX(10545), twipsToPixelsY(5865) + menuBar()->sizeHint().height());
    layoutPages();
}

QAction* frmSubmasters::action(const QString& objectName) const { return findChild<QAction*>(objectName); }

void frmSubmasters::ensureStrips(int count)
{
    const QColor maroon(128, 0, 0), blue(0, 0, 128), grey(64, 64, 64);
    QFont smallFonts(QStringLiteral("Small Fonts"));
    smallFonts.setPointSizeF(6.75);
    smallFonts.setBold(true);
    while (static_cast<int>(strips_.size()) < count) {
        const int i = static_cast<int>(strips_.size());
        const double dx = i * kPitch;
        Strip st;
        auto named = [i](QWidget* w, const char* name) { w->setObjectName(QStringLiteral("%1_%2").arg(name).arg(i)); };

        st.lblSub = new StripLabel(board_);
        named(st.lblSub, "lblSub");
        colour(st.lblSub, maroon, Qt::white);
        st.lblSub->setAlignment(Qt::AlignCenter);
        st.lblSub->setFont(smallFonts);
        st.lblSub->setFocusPolicy(Qt::StrongFocus);
        st.lblSub->setToolTip(QStringLiteral("right click: new label"));
        placeTwips(st.lblSub, 735 + dx, 570, kPitch, 225);
        connect(st.lblSub, &StripLabel::rightClicked, this, [this, i] { panel_.changeLabel(i); });

        st.lblScene = new StripLabel(board_);
        named(st.lblScene, "lblScene");
        colour(st.lblScene, blue, Qt::white);
        st.lblScene->setAlignment(Qt::AlignCenter);
        st.lblScene->setFocusPolicy(Qt::StrongFocus);
        st.lblScene->setToolTip(QStringLiteral("right click: assign a cue"));
        placeTwips(st.lblScene, 750 + dx, 840, 1155, 270);
        connect(st.lblScene, &StripLabel::rightClicked, this, [this, i] { panel_.changeScene(i); });

        st.lblLevel = new QLabel(board_);
        named(st.lblLevel, "lblLevel");
        colour(st.lblLevel, grey, Qt::white);
        st.lblLevel->setAlignment(Qt::AlignCenter);
        st.lblLevel->setFont(sansSerif(9.75, true));
        placeTwips(st.lblLevel, 1050 + dx, 1140, 510, 315);

        st.cmdFull = new QPushButton(QStringLiteral("Full"), board_);
        named(st.cmdFull, "cmdFull");
        placeTwips(st.cmdFull, 1005 + dx, 1455, 570, 255);
        connect(st.cmdFull, &QPushButton::clicked, this, [this, i] { panel_.fullClick(i); });

        st.scroller = new SubFader(i, board_);
        named(st.scroller, "Scroller");
        placeTwips(st.scroller, 1110 + dx, 1740, 390, 2520);
        connect(st.scroller, &SubFader::positionChanged, this, [this](int strip, int position) {
            if (!filling_)
                panel_.faderMoved(strip, position);
        });

        st.cmdZero = new QPushButton(QStringLiteral("Zero"), board_);
        named(st.cmdZero, "cmdZero");
        placeTwips(st.cmdZero, 1020 + dx, 4365, 600, 285);
        connect(st.cmdZero, &QPushButton::clicked, this, [this, i] { panel_.zeroClick(i); });

        st.cmdFlash = new FlashButton(board_);
        named(st.cmdFlash, "cmdFlash");
        placeTwips(st.cmdFlash, 1050 + dx, 4725, 540, 375);
        connect(st.cmdFlash, &FlashButton::flashDown, this, [this, i] { panel_.flashDown(i); });
        connect(st.cmdFlash, &FlashButton::flashUp, this, [this, i] { panel_.flashUp(i); });

        SubmasterPanel* panel = &panel_;
        using Click = void (SubmasterPanel::*)(int, bool);
        auto box = [this, panel, dx, i, &named](QCheckBox*& b, const char* name, double l, double t, double w, double h,
                                                Click click) {
            b = new QCheckBox(board_);
            named(b, name);
            colour(b, Qt::black, Qt::white);
            // The box itself white with a black tick, so it stands out on the black strip.
            QPalette p = b->palette();
            p.setColor(QPalette::Base, Qt::white);
            p.setColor(QPalette::Text, Qt::black);
            b->setPalette(p);
            placeTwips(b, l + dx, t, w, h);
            connect(b, &QCheckBox::clicked, this, [panel, i, click](bool on) { (panel->*click)(i, on); });
        };
        box(st.chkIndependent, "chkIndependent", 1185, 5160, 255, 255, &SubmasterPanel::independentClick);
        box(st.chkLTP, "chkLTP", 1185, 5475, 270, 225, &SubmasterPanel::ltpClick);

        strips_.push_back(st);
    }
}

void frmSubmasters::layoutPages()
{
    const int n = console_.state().numSubmasters;
    stripsPerPage_ = SubmasterPanel::stripsPerPage(pixelsToTwipsX(width()));
    filling_ = true;
    while (tabs_->count() > 0)
        tabs_->removeTab(tabs_->count() - 1);
    for (const SubmasterTab& t : SubmasterPanel::pageTabs(n, stripsPerPage_)) {
        const int index = tabs_->addTab(t.caption);
        tabs_->setTabData(index, t.key);
    }
    tabs_->setGeometry(twipsToPixelsX(1), twipsToPixelsY(1), width(), twipsToPixelsY(390));
    tabs_->setCurrentIndex(0);
    filling_ = false;
    panel_.setPageOffset(0);
    ensureStrips(std::min(stripsPerPage_, n));
    fillStrips();
    setWindowTitle(signedText(n) + QStringLiteral(" Submasters"));
}

void frmSubmasters::refreshFromState()
{
    releaseFlashes();
    layoutPages();
}

void frmSubmasters::fillStrips()
{
    for (int i = 0; i < stripCount(); ++i)
        showStrip(i);
}

void frmSubmasters::showStrip(int i)
{
    const Strip& st = strips_[i];
    const int k = panel_.submasterOf(i);
    const bool visible = i < stripsPerPage_ && k < console_.state().numSubmasters && k < kSubmasterSlots;
    for (QWidget* w : {static_cast<QWidget*>(st.lblSub), static_cast<QWidget*>(st.lblScene),
                       static_cast<QWidget*>(st.lblLevel), static_cast<QWidget*>(st.cmdFull),
                       static_cast<QWidget*>(st.scroller), static_cast<QWidget*>(st.cmdZero),
                       static_cast<QWidget*>(st.cmdFlash), static_cast<QWidget*>(st.chkIndependent),
                       static_cast<QWidget*>(st.chkLTP)})
        w->setVisible(visible);
    if (!visible)
        return;
    const Submaster& sub = console_.state().submasters[k];
    const QString number = QString::number(k + 1);
    filling_ = true;
    st.lblSub->setText(sub.label);
    st.lblSub->setAccessibleDescription(QStringLiteral("Submaster %1 label").arg(number));
    st.lblScene->setText(SubmasterPanel::sceneText(sub.scene));
    st.lblScene->setAccessibleDescription(QStringLiteral("Submaster %1 cue number").arg(number));
    st.lblLevel->setText(SubmasterPanel::levelText(sub.level, console_.showDmxLevels()));
    st.lblLevel->setAccessibleName(st.lblLevel->text());
    st.lblLevel->setAccessibleDescription(QStringLiteral("Submaster %1 level").arg(number));
    st.scroller->setPosition(255 - sub.level);
    st.scroller->setAccessibleName(QStringLiteral("Submaster %1 fader").arg(number));
    st.cmdFull->setAccessibleName(QStringLiteral("Submaster %1 full").arg(number));
    st.cmdZero->setAccessibleName(QStringLiteral("Submaster %1 zero").arg(number));
    st.cmdFlash->setText(number);
    st.cmdFlash->setAccessibleName(QStringLiteral("Submaster %1 flash").arg(number));
    st.chkIndependent->setChecked(sub.independent != 0);
    st.chkIndependent->setAccessibleName(QStringLiteral("Submaster %1 independent").arg(number));
    st.chkLTP->setChecked(sub.ltp != 0);
    st.chkLTP->setAccessibleName(QStringLiteral("Submaster %1 LTP").arg(number));
    filling_ = false;
}

int frmSubmasters::stripOf(int submaster) const
{
    const int i = submaster - panel_.pageOffset();
    return i >= 0 && i < stripCount() ? i : -1;
}

void frmSubmasters::releaseFlashes()
{
    for (Strip& st : strips_)
        st.cmdFlash->letGo();
    panel_.releaseAllFlashes();
}

void frmSubmasters::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    layoutPages();
}

void frmSubmasters::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        releaseFlashes();
    QMainWindow::changeEvent(event);
}

void frmSubmasters::hideEvent(QHideEvent* event)
{
    releaseFlashes();
    QMainWindow::hideEvent(event);
}

} // namespace lumi
