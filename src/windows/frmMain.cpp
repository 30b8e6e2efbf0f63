#include "windows/frmMain.h"

#include "platform/Dialogs.h"
#include "platform/Resources_ui.h"
#include "platform/Twips_ui.h"
#include "state/Console.h"
#include "state/Lifecycle.h"
#include "state/Numbers.h"
#include "windows/Desk.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QLabel>
#include <QStatusBar>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSlider>
#include <algorithm>
#include <cmath>

namespace lumi {

// ---- Bump button ----

void BumpButton::mousePressEvent(QMouseEvent* e)
{
    setDown(true);
    emit bumpDown(e->button() == Qt::RightButton);
    e->accept();
}

void BumpButton::mouseReleaseEvent(QMouseEvent* e)
{
    setDown(false);
    emit bumpUp(e->button() == Qt::RightButton);
    e->accept();
}

void BumpButton::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Space && !e->isAutoRepeat()) {
        if (!held_) {
            held_ = true;
            setDown(true);
            emit bumpDown(false);
        }
        e->accept();
        return;
    }
    QPushButton::keyPressEvent(e);
}

void BumpButton::keyReleaseEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Space && !e->isAutoRepeat()) {
        endKeyBump();
        e->accept();
        return;
    }
    QPushButton::keyReleaseEvent(e);
}

void BumpButton::focusOutEvent(QFocusEvent* e)
{
    endKeyBump();
    QPushButton::focusOutEvent(e);
}

void BumpButton::endKeyBump()
{
    if (!held_)
        return;
    held_ = false;
    setDown(false);
    emit bumpUp(false);
}

// ---- Channel label box ----

ChanLabelBox::ChanLabelBox(QWidget* parent) : QTextEdit(parent)
{
    setAcceptRichText(false);
    setTabChangesFocus(true);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::Box);
    setFrameShadow(QFrame::Plain);
    setLineWidth(1);
    setViewportMargins(0, 0, 0, 0);
    document()->setDocumentMargin(1);
    connect(this, &QTextEdit::textChanged, this, [this] {
        centre();
        if (!setting_)
            emit textEdited(toPlainText());
    });
}

void ChanLabelBox::setText(const QString& text)
{
    if (toPlainText() == text)
        return;
    setting_ = true;
    setPlainText(text);
    setting_ = false;
}

void ChanLabelBox::focusInEvent(QFocusEvent* e)
{
    QTextEdit::focusInEvent(e);
    // A click places the cursor where it lands; every other way in selects the whole label.
    if (e->reason() != Qt::MouseFocusReason && e->reason() != Qt::ActiveWindowFocusReason
        && e->reason() != Qt::PopupFocusReason)
        selectAll();
}

void ChanLabelBox::centre()
{
    // Every line centred, also those the operator adds.
    QTextOption option = document()->defaultTextOption();
    if (option.alignment() == Qt::AlignHCenter)
        return;
    option.setAlignment(Qt::AlignHCenter);
    document()->setDefaultTextOption(option);
}

// ---- Fader window ----

namespace {
constexpr double kPitch = 520;       // twips between strips
constexpr double kRowOffset = 3300;  // Scene B row below Scene A
constexpr double kScrollHeight = 270;
constexpr double kMinBoardHeight = 3045 + kRowOffset + 345 + kScrollHeight + 60;
constexpr double kColumnWidth = 600;   // a strip's label reaches a little past the pitch
constexpr double kColumnHeight = 3045 + kRowOffset + 345;

struct Template {
    double left, top, width, height;
};
const Template kLabel{45, 60, 500, 480};
const Template kLevel{60, 555, 500, 300};
const Template kSlider{15, 855, 555, 2025};
const Template kLed{90, 2865, 135, 165};
const Template kBump{105, 3045, 375, 345};
} // namespace

frmMain::frmMain(Desk& desk, QWidget* parent) : QMainWindow(parent), desk_(desk), console_(desk.console())
{
    initDeskResources();
    setObjectName("frmMain");
    setWindowTitle("Lumivardenix Faders");
    setWindowIcon(QIcon(":/app/lumivardenix.svg"));
    board_ = new QWidget(this);
    board_->setObjectName("board");
    board_->setMinimumHeight(twipsToPixelsY(kMinBoardHeight));
    setCentralWidget(board_);

    scroll_ = new QScrollBar(Qt::Horizontal, board_);
    scroll_->setObjectName("SliderScroll");
    scroll_->setAccessibleName("Scroll the fader strips");
    scroll_->setMinimum(0);
    scroll_->setSingleStep(1);
    scroll_->setTracking(false); // strips move when the thumb is released, not while dragged
    placeTwips(scroll_, 30, 6870, 3750, kScrollHeight);
    connect(scroll_, &QScrollBar::valueChanged, this, &frmMain::placeStrips);

    buildMenus();

    // The status line: the blackout banner while blackout is on, and where the output goes.
    statusBar()->setObjectName("statusLine");
    statusBar()->setSizeGripEnabled(false);
    blackoutBanner_ = new QLabel(QStringLiteral("BLACKOUT"), this);
    blackoutBanner_->setObjectName("lblBlackoutBanner");
    blackoutBanner_->setAutoFillBackground(true);
    QPalette bp = blackoutBanner_->palette();
    bp.setColor(QPalette::Window, QColor(200, 0, 0));
    bp.setColor(QPalette::WindowText, Qt::white);
    blackoutBanner_->setPalette(bp);
    QFont bf = blackoutBanner_->font();
    bf.setBold(true);
    blackoutBanner_->setFont(bf);
    blackoutBanner_->setMargin(2);
    statusBar()->addWidget(blackoutBanner_);
    outputStatus_ = new QLabel(this);
    outputStatus_->setObjectName("lblOutputStatus");
    // A narrow desk (few faders) takes the status on two lines rather than cutting it off.
    outputStatus_->setWordWrap(true);
    statusBar()->addWidget(outputStatus_, 1);
    oscStatus_ = new QLabel(this);
    oscStatus_->setObjectName("lblOscStatus");
    oscStatus_->setWordWrap(true);
    oscStatus_->setAccessibleDescription(QStringLiteral("Why OSC control is not listening"));
    oscStatus_->hide();
    statusBar()->addWidget(oscStatus_, 1);
    blackoutBanner_->setVisible(console_.state().blackout != kFalse);
    connect(&console_, &Console::blackoutChanged, blackoutBanner_, &QWidget::setVisible);

    resize(twipsToPixelsX(3870), std::max(twipsToPixelsY(7170), twipsToPixelsY(kMinBoardHeight) + menuBar()->sizeHint().height()));

    connect(&console_, &Console::sliderChanged, this, &frmMain::showSlider);
    connect(&console_, &Console::levelBoxColoursChanged, this, &frmMain::showColours);
    showDmxLevels_->setChecked(console_.showDmxLevels());
    connect(&console_, &Console::showDmxLevelsChanged, this, [this](bool on) {
        showDmxLevels_->setChecked(on);
        showLevels();
    });
    connect(&console_, &Console::channelLabelChanged, this, [this](int k, const QString& text) {
        if (k < static_cast<int>(strips_.size()) && strips_[k].label && strips_[k].label->text() != text)
            strips_[k].label->setText(text);
        nameFaders(k % std::max(1, console_.numChannels()));
    });
}

QAction* frmMain::action(const QString& objectName) const { return findChild<QAction*>(objectName); }

void frmMain::buildMenus()
{
    auto add = [this](QMenu* menu, const char* name, const QString& text, QKeySequence key, auto slot) {
        QAction* a = menu->addAction(text);
        a->setObjectName(name);
        if (!key.isEmpty()) {
            a->setShortcut(key);
            // The window keys work from every window of the console.
            a->setShortcutContext(Qt::ApplicationShortcut);
        }
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    QMenu* file = menuBar()->addMenu("&File");
    file->setObjectName("mnuFile");
    add(file, "mnuNewShow", "&New Show", {}, [this] { desk_.newShow(); });
    add(file, "mnuOpenShow", "&Open Show", {}, [this] { desk_.openShow(); });
    add(file, "mnuSaveShow", "&Save Show", {}, [this] { desk_.saveShow(); });
    add(file, "mnuSaveShowAs", "Save Show &As...", {}, [this] { desk_.saveShowAs(); });

    QMenu* cue = menuBar()->addMenu("&Cue");
    cue->setObjectName("mnuCue");
    add(cue, "mnuDeleteCue", "&Delete", {}, [this] { desk_.deleteCue(); });

    QMenu* window = menuBar()->addMenu("&Window");
    window->setObjectName("mnuWindow");
    add(window, "mnuCommandLine", "&Command Line", QKeySequence(Qt::Key_F7), [this] { desk_.showWindow(Window::Command); });
    add(window, "mnuRunConsole", "&Run Console", QKeySequence(Qt::Key_F3), [this] { desk_.showWindow(Window::Run); });
    add(window, "mnuCuelist", "&Cuelist", QKeySequence(Qt::Key_F4), [this] { desk_.showWindow(Window::CueList); });
    add(window, "mnuOutput", "&Output", QKeySequence(Qt::Key_F5), [this] { desk_.showWindow(Window::Output); });
    add(window, "mnuSubmasters", "Submasters", QKeySequence(Qt::Key_F6), [this] { desk_.showWindow(Window::Submasters); });
    add(window, "mnuArrange", "&Arrange All Windows", QKeySequence(Qt::Key_F2), [this] { desk_.arrangeAllWindows(); });

    QMenu* settings = menuBar()->addMenu("&Settings");
    settings->setObjectName("mnuSettings");
    add(settings, "mnuDevice", "&Device", {}, [this] { desk_.showDeviceDialog(); });
    add(settings, "mnuChannels", "&Number of Channels", {}, [this] { desk_.lifecycle().askNumChannels(); });
    add(settings, "mnuSoftPatch", "Soft &Patch", QKeySequence(Qt::Key_F9), [this] { desk_.showSoftPatch(); });
    add(settings, "mnuSetShowName", "Name of Show", {}, [this] { desk_.setShowName(); });
    add(settings, "mnuRemote", "&Remote", {}, [this] { desk_.showRemoteDialog(); });
    add(settings, "mnuOsc", "&OSC", {}, [this] { desk_.showOscDialog(); });
    showDmxLevels_ = add(settings, "mnuShowDmxLevels", "Show DMX levels", {}, [this] { showDmxLevelsToggled(); });
    showDmxLevels_->setCheckable(true);
    add(settings, "mnuMidi", "MIDI", {}, [this] { desk_.showMidiWindow(); });

    QMenu* help = menuBar()->addMenu("&Help");
    help->setObjectName("mnuHelp");
    add(help, "mnuHelpContents", "&Help", {}, [this] { desk_.showHelpContents(); });
    add(help, "mnuAbout", "&About", {}, [this] { desk_.showAbout(); });
}

void frmMain::nameFaders(int i)
{
    // "Scene A fader 3, Front wash": a screen reader names the channel as the operator does.
    const int n = console_.numChannels();
    if (i < 0 || i >= n || n + i >= static_cast<int>(strips_.size()) || !strips_[i].slider)
        return;
    const QString label = console_.state().chanLabel[i].simplified();
    const QString fader = QString::number(i + 1);
    const QString suffix = label.isEmpty() || label == fader ? QString() : ", " + label;
    strips_[i].slider->setAccessibleName("Scene A fader " + fader + suffix);
    strips_[n + i].slider->setAccessibleName("Scene B fader " + fader + suffix);
}

QSize frmMain::smallestSize() const
{
    return {twipsToPixelsX(3870), twipsToPixelsY(kMinBoardHeight) + menuBar()->sizeHint().height()};
}

QSize frmMain::preferredSize() const
{
    // Every strip, and room for the scroll bar's ends.
    const int width = twipsToPixelsX(kPitch * console_.numChannels() + 150);
    return {std::max(width, smallestSize().width()), smallestSize().height()};
}

void frmMain::showDmxLevelsToggled()
{
    console_.setShowDmxLevels(showDmxLevels_->isChecked());
}

void frmMain::drawMainForm()
{
    const int n = console_.numChannels();
    setWindowTitle("Quorvantel " + signedText(n));

    // Strips left over from an earlier layout go; a reload re-creates the window anyway.
    for (QWidget* c : columns_)
        delete c; // with its strips
    // Each fader's two strips live in a column of their own: moving a column scrolls both
    // rows, and columns outside the window are hidden, so a cue load or a fade repaints and
    // clips only what the operator can see. A column is made when it first comes into view:
    // a desk of 512 faders starts with the few that fit, not with thousands of controls.
    columns_.assign(n, nullptr);
    strips_.assign(2 * n, {});

    labelFont_ = QFont("Small Fonts");
    labelFont_.setPointSizeF(6.75);
    boldFont_ = labelFont_;
    boldFont_.setBold(true);

    scroll_->raise();
    scroll_->setValue(0);
    resizeEvent(nullptr);
    placeStrips(0);
}

int frmMain::columnsMade() const
{
    return static_cast<int>(std::count_if(columns_.begin(), columns_.end(), [](QWidget* c) { return c != nullptr; }));
}

QWidget* frmMain::makeColumn(int i)
{
    if (columns_[i])
        return columns_[i];
    const int n = console_.numChannels();
    QWidget* col = new QWidget(board_);
    col->setObjectName(QString("column_%1").arg(i));
    col->resize(twipsToPixelsX(kColumnWidth), twipsToPixelsY(kColumnHeight));
    col->hide(); // placeStrips shows it where it stands
    columns_[i] = col;
    makeStrip(i, col);
    makeStrip(n + i, col);
    nameFaders(i);
    scroll_->raise();
    return col;
}

void frmMain::makeStrip(int k, QWidget* col)
{
    // Everything a strip shows comes from the console, so a strip made late shows the same
    // as one made at start-up: label, level, colour and fader position.
    const int n = console_.numChannels();
    const auto& s = console_.state();
    const bool sceneB = k >= n;
    const int fader = (sceneB ? k - n : k) + 1;
    const QString scene = sceneB ? "Scene B" : "Scene A";
    Strip& st = strips_[k];

    st.label = new ChanLabelBox(col);
    st.label->setObjectName(QString("txtChanLabel_%1").arg(k));
    st.label->setFont(sceneB ? boldFont_ : labelFont_);
    st.label->setText(s.chanLabel[k]);
    QPalette lp = st.label->palette();
    lp.setColor(QPalette::Base, QColor(192, 255, 255));
    st.label->setPalette(lp);
    if (sceneB) {
        st.label->setReadOnly(true);
        st.label->setFocusPolicy(Qt::NoFocus);
        st.label->setAccessibleName(QString("Scene B fader number %1").arg(fader));
    } else {
        st.label->setToolTip(QString("Channel %1 Label").arg(fader));
        st.label->setAccessibleName(QString("Channel %1 label").arg(fader));
        connect(st.label, &ChanLabelBox::textEdited, this, [this, k](const QString& t) { console_.editChannelLabel(k, t); });
    }

    st.level = new QLineEdit(console_.levelText(100 - s.sliderChan[k]), col);
    st.level->setObjectName(QString("txtLevel_%1").arg(k));
    st.level->setReadOnly(true);
    st.level->setFocusPolicy(Qt::NoFocus);
    st.level->setToolTip(QString("Channel %1 Level").arg(fader));
    st.level->setAccessibleDescription(QString("%1 level %2").arg(scene).arg(fader));
    st.level->setTextMargins(0, 0, 0, 0);
    if (k < static_cast<int>(s.levelBoxColour.size())) {
        QPalette p = st.level->palette();
        p.setColor(QPalette::Base, QColor::fromRgb(s.levelBoxColour[k]));
        st.level->setPalette(p);
    }

    st.slider = new QSlider(Qt::Vertical, col);
    st.slider->setObjectName(QString("SliderChan_%1").arg(k));
    // The widget shows the level (0 at the bottom, 100 at the top), so its filled groove
    // and what a screen reader announces are the level; the desk keeps the position
    // (100 - level).
    st.slider->setRange(0, 100);
    st.slider->setPageStep(10);
    st.slider->setValue(100 - s.sliderChan[k]);
    connect(st.slider, &QSlider::valueChanged, this, [this, k](int level) { console_.setSlider(k, 100 - level); });

    st.led = new QFrame(col);
    st.led->setObjectName(QString("pictLED_%1").arg(k));
    st.led->setAutoFillBackground(true);
    QPalette ledPal = st.led->palette();
    ledPal.setColor(QPalette::Window, Qt::white);
    st.led->setPalette(ledPal);
    st.led->setAccessibleName(QString("%1 indicator %2").arg(scene).arg(fader));

    st.bump = new BumpButton(col);
    st.bump->setObjectName(QString("cmdBump_%1").arg(k));
    st.bump->setToolTip(QString("Channel %1 Bump Button").arg(fader));
    st.bump->setAccessibleName(QString("%1 bump %2").arg(scene).arg(fader));
    connect(st.bump, &BumpButton::bumpDown, this, [this, k](bool right) { console_.bumpDown(k, right); });
    connect(st.bump, &BumpButton::bumpUp, this, [this, k](bool right) { console_.bumpUp(k, right); });

    // Inside its column every strip stands where strip 0 stands in the window.
    const double dy = sceneB ? kRowOffset : 0;
    if (sceneB)
        placeTwips(st.label, kLabel.left, kLabel.top + 3500, 535, 300);
    else
        placeTwips(st.label, kLabel.left, kLabel.top, k == 0 ? 500 : 535, kLabel.height);
    placeTwips(st.level, kLevel.left, kLevel.top + dy, kLevel.width, kLevel.height);
    placeTwips(st.slider, kSlider.left, kSlider.top + dy, kSlider.width, kSlider.height);
    placeTwips(st.led, kLed.left, kLed.top + dy, kLed.width, kLed.height);
    placeTwips(st.bump, kBump.left, kBump.top + dy, kBump.width, kBump.height);
}

void frmMain::placeStrips(int v)
{
    const int n = console_.numChannels();
    if (static_cast<int>(columns_.size()) != n)
        return;
    // The window's own width: the strip area may not be laid out yet before the first showing.
    const int boardWidth = std::max(board_->width(), width());
    const int columnWidth = twipsToPixelsX(kColumnWidth);
    // The column holding the keyboard focus stays shown, so scrolling never moves the focus.
    const QWidget* focus = QApplication::focusWidget();
    for (int i = 0; i < n; ++i) {
        const int x = twipsToPixelsX((i - v) * kPitch);
        const bool inView = x + columnWidth > 0 && x < boardWidth;
        QWidget* c = columns_[i];
        if (!c && !inView)
            continue;
        if (!c)
            c = makeColumn(i);
        c->move(x, 0);
        c->setVisible(inView || (focus && c->isAncestorOf(focus)));
    }
}

void frmMain::showColumn(int i)
{
    if (i < 0 || i >= static_cast<int>(columns_.size()))
        return;
    const int v = scroll_->value();
    const int fit = std::max(1, static_cast<int>(std::nearbyint(pixelsToTwipsX(width()))) / static_cast<int>(kPitch));
    if (i < v)
        scroll_->setValue(i);
    else if (i >= v + fit)
        scroll_->setValue(std::min(scroll_->maximum(), i - fit + 1));
    // The scroll bar may already stand at its end while the column is still cut off, or the
    // window may be too narrow to show it whole.
    if (!columns_[i] || !columns_[i]->isVisible())
        placeStrips(scroll_->value());
    if (!columns_[i]) {
        makeColumn(i);
        placeStrips(scroll_->value());
    }
}

QWidget* frmMain::stripControl(int k, int part)
{
    makeColumn(k % console_.numChannels());
    const Strip& st = strips_[k];
    return part == 0 ? static_cast<QWidget*>(st.label) : part == 1 ? static_cast<QWidget*>(st.slider) : st.bump;
}

bool frmMain::focusNextPrevChild(bool next)
{
    // Tab walks the strips in order (Scene A, then Scene B): label, fader, bump (the Scene B
    // labels only show the fader number and take no focus); after the last strip comes the
    // scroll bar, then the first strip again. A strip outside the window is scrolled into
    // view (and made) first, so the keyboard reaches every fader.
    QWidget* focus = QApplication::focusWidget();
    const int n = console_.numChannels();
    if (n <= 0 || static_cast<int>(strips_.size()) != 2 * n)
        return QMainWindow::focusNextPrevChild(next);
    // The controls of strip k that take the focus, in order.
    auto firstPart = [n](int k) { return k < n ? 0 : 1; };
    int atStrip = -1;
    int atPart = -1;
    for (int k = 0; k < 2 * n && atStrip < 0; ++k) {
        const Strip& st = strips_[k];
        if (!st.slider)
            continue;
        if (focus == st.label && k < n)
            atPart = 0;
        else if (focus == st.slider)
            atPart = 1;
        else if (focus == st.bump)
            atPart = 2;
        if (atPart >= 0)
            atStrip = k;
    }
    int toStrip = -1;
    int toPart = -1;
    const bool scrollShown = scroll_->isVisibleTo(this) && (scroll_->focusPolicy() & Qt::TabFocus);
    if (atStrip >= 0) {
        toStrip = atStrip;
        toPart = atPart + (next ? 1 : -1);
        if (toPart > 2) {
            ++toStrip;
            toPart = toStrip < 2 * n ? firstPart(toStrip) : 0;
        } else if (toPart < firstPart(atStrip)) {
            --toStrip;
            toPart = 2;
        }
        if (toStrip < 0 || toStrip >= 2 * n) {
            if (scrollShown) {
                scroll_->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                return true;
            }
            toStrip = next ? 0 : 2 * n - 1;
            toPart = next ? firstPart(0) : 2;
        }
    } else if (focus == scroll_) {
        toStrip = next ? 0 : 2 * n - 1;
        toPart = next ? firstPart(0) : 2;
    } else {
        return QMainWindow::focusNextPrevChild(next);
    }
    QWidget* target = stripControl(toStrip, toPart);
    showColumn(toStrip % n);
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void frmMain::resizeEvent(QResizeEvent* event)
{
    if (event)
        QMainWindow::resizeEvent(event);
    const int n = console_.numChannels();
    const double w = pixelsToTwipsX(width());
    // The scroll bar runs along the bottom of the window, under the Scene B strips.
    const int top = std::max(board_->height() - twipsToPixelsY(kScrollHeight),
                             twipsToPixelsY(kBump.top + kRowOffset + kBump.height + 30));
    scroll_->setGeometry(0, top, std::max(1, width() - twipsToPixelsX(100)), twipsToPixelsY(kScrollHeight));
    const int c = static_cast<int>(std::nearbyint(w)) / static_cast<int>(kPitch);
    scroll_->setMaximum(c < n ? n - c : 1);
    // A window narrower than two strips still pages by one strip.
    scroll_->setPageStep(std::max(1, c - 1));
    if (w > n * kPitch) {
        scroll_->hide();
        scroll_->setValue(0);
    } else {
        scroll_->show();
    }
    placeStrips(scroll_->value()); // columns coming into view are shown
    setWindowTitle("Lumivardenix " + signedText(n) + " faders"
                   + (console_.state().showModified != kFalse ? Desk::modifiedMark() : QString()));
}

void frmMain::showSlider(int k, int position)
{
    if (k >= static_cast<int>(strips_.size()) || !strips_[k].slider)
        return; // a strip not made yet takes its level from the console when it is
    Strip& st = strips_[k];
    if (st.slider->value() != 100 - position) {
        const QSignalBlocker block(st.slider);
        st.slider->setValue(100 - position);
    }
    st.level->setText(console_.levelText(100 - position));
}

void frmMain::showLevels()
{
    const auto& s = console_.state();
    for (size_t k = 0; k < strips_.size() && k < s.sliderChan.size(); ++k)
        if (strips_[k].level)
            strips_[k].level->setText(console_.levelText(100 - s.sliderChan[k]));
}

void frmMain::showColours()
{
    const auto& colours = console_.state().levelBoxColour;
    for (size_t k = 0; k < strips_.size() && k < colours.size(); ++k) {
        QLineEdit* box = strips_[k].level;
        if (!box)
            continue;
        const QColor c = QColor::fromRgb(colours[k]);
        if (box->palette().color(QPalette::Base) != c) {
            QPalette p = box->palette();
            p.setColor(QPalette::Base, c);
            box->setPalette(p);
        }
    }
}

void frmMain::showOutputStatus(const QString& text)
{
    if (outputStatus_->text() == text)
        return;
    outputStatus_->setText(text);
    outputStatus_->setToolTip(text);
    outputStatus_->setAccessibleDescription(QStringLiteral("Where the DMX output goes"));
}

void frmMain::showOscStatus(const QString& problem)
{
    if (oscStatus_->text() == problem)
        return;
    oscStatus_->setText(problem);
    oscStatus_->setToolTip(problem);
    oscStatus_->setVisible(!problem.isEmpty());
}

void frmMain::closeWithoutShutDown()
{
    reloading_ = true;
    close();
}

void frmMain::closeEvent(QCloseEvent* event)
{
    // Closing the fader window ends the console. It stays open only when the operator
    // wanted the show saved and the save did not happen.
    if (!reloading_ && !shuttingDown_) {
        shuttingDown_ = true;
        if (!desk_.shutDown()) {
            shuttingDown_ = false;
            event->ignore();
            return;
        }
    }
    event->accept();
}

} // namespace lumi
