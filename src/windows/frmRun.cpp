/*
 * Runs the show: a crossfader group, a grand master group, a stage panel with the live and next
 * cues and the fade's progress, and a status line for keypad entry. Buttons and sliders hand the
 * operator's actions to Playback, Console and RunTexts. Signals from those three feed back into
 * the widgets. showing_ and showingRate_ mark values set by code, so a slider's valueChanged or
 * the fade box's textChanged is not sent back as the operator's own move. setCompact switches
 * between the full and the compact form by resizing the window, laying out the stage panel again
 * and redrawing the cues.
 */
#include "windows/frmRun.h"

#include "platform/Twips_ui.h"
#include "windows/AccessibleValues.h"
#include "state/Console.h"
#include "state/Playback.h"
#include "state/RunTexts.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace lumi {

void ClickLabel::mouseReleaseEvent(QMouseEvent* e)
{
    // A click counts only when the left button is released inside the label, so a press dragged
    // off the label does nothing.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(e);
}

void ClickLabel::keyPressEvent(QKeyEvent* e)
{
    // Space, Return and Enter click a focused label. The key is accepted and not passed on to
    // QLabel.
    if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        emit clicked();
        e->accept();
        return;
    }
    QLabel::keyPressEvent(e);
}

namespace {
// All sizes here are in twips and become pixels through placeTwips and twipsToPixels.
constexpr double kWidth = 3645;
constexpr double kStagePanelTop = 4335;    // below the crossfader and grand master boxes
constexpr double kStagePanelHeight = 2175; // banner, live cue, its title, next cue, fade, notice
constexpr double kCompactStagePanelHeight = 1125; // the same in four short lines
// Worked out: the full window is 4665 + 2175 = 6840 twips tall and the compact one 4665 + 1125 =
// 5790.
constexpr double kHeight = 4665 + kStagePanelHeight;
constexpr double kCompactHeight = 4665 + kCompactStagePanelHeight;
constexpr double kStatusHeight = 315;

// Background filling is switched on so that the Window colour is actually painted.
void tint(QWidget* w, const QColor& background, const QColor& text)
{
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::WindowText, text);
    w->setPalette(p);
}

// Returns a bold copy of the base font at the given point size.
QFont boldFont(const QFont& base, double points)
{
    QFont f = base;
    f.setPointSizeF(points);
    f.setBold(true);
    return f;
}

// A long title is cut with an ellipsis to fit its label, anew whenever the label's room
// changes (a banner beside it, the compact form); the full text stays readable in the
// tooltip and, with what the label is, in the description a screen reader gives.
class ElidingLabel : public QLabel {
public:
    using QLabel::QLabel;
    // The full text is kept for re-eliding at each resize or font change; only the shown text is
    // cut.
    void setFullText(const QString& text)
    {
        full_ = text;
        setToolTip(text);
        elide();
    }
    // Both hints report no width of their own, so the layout gives the label only the room that is
    // left, and a long title cannot widen its row.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }
    QSize sizeHint() const override { return {0, QLabel::sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QLabel::resizeEvent(e);
        elide();
    }
    void changeEvent(QEvent* e) override
    {
        QLabel::changeEvent(e);
        if (e->type() == QEvent::FontChange)
            elide();
    }

private:
    void elide()
    {
        // The room is at least 1 pixel. A title wider than the contents rect ends in an ellipsis,
        // and an empty title stays empty.
        const int room = std::max(1, contentsRect().width());
        setText(fontMetrics().elidedText(full_, Qt::ElideRight, room));
    }
    QString full_;
};

void setElided(QLabel* label, const QString& text, const QString& description)
{
    // The cast requires an ElidingLabel. Only lblLiveTitle_ and lblNext_ are passed here, and
    // buildStagePanel creates both as ElidingLabel.
    static_cast<ElidingLabel*>(label)->setFullText(text);
    label->setAccessibleDescription(description);
}

QFont sceneNumberFont()
{
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSizeF(8.25);
    f.setBold(true);
    return f;
}
} // namespace

// Creates a named push button with its tooltip and places it in twips inside its parent.
QPushButton* frmRun::button(QWidget* parent, const char* name, const QString& text, const QString& tip, double l,
                            double t, double w, double h)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setToolTip(tip);
    placeTwips(b, l, t, w, h);
    return b;
}

// Every cue-number box is 555 × 255 twips, framed and in the bold scene-number font.
QLabel* frmRun::sceneLabel(QWidget* parent, const char* name, const QString& description, double l, double t)
{
    auto* lbl = new QLabel(parent);
    lbl->setObjectName(name);
    lbl->setFrameShape(QFrame::Box);
    lbl->setFont(sceneNumberFont());
    lbl->setToolTip(QStringLiteral("cue number"));
    // A screen reader reads the cue number itself, then what it is.
    lbl->setAccessibleDescription(description);
    placeTwips(lbl, l, t, 555, 255);
    return lbl;
}

frmRun::frmRun(Console& console, Playback& playback, RunTexts& texts, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                          | Qt::WindowMinimizeButtonHint),
      console_(console), playback_(playback), texts_(texts)
{
    setObjectName("frmRun");
    setWindowTitle(QStringLiteral("Run Console"));
    // The window starts at the full form's fixed size.
    setFixedSize(sizeFor(false));

    // ---- Crossfader ----
    auto* frame1 = new QGroupBox(QStringLiteral("Crossfader"), this);
    frame1->setObjectName("Frame1");
    placeTwips(frame1, 15, 15, 2370, 4305);

    QPushButton* cmdSceneA = button(frame1, "cmdSceneA", QStringLiteral("Scene A:"), QStringLiteral("Load a cue into scene A"), 60, 240, 915, 255);
    lblSceneA_ = sceneLabel(frame1, "lblSceneA", QStringLiteral("Scene A cue number"), 1020, 240);
    QPushButton* cmdSaveA = button(frame1, "cmdSaveA", QStringLiteral("Save"), QStringLiteral("Save scene A as a cue"), 1590, 255, 675, 255);
    cmdSaveA->setAccessibleName(QStringLiteral("Save scene A as a cue"));

    // Makes a white scene-name label that takes the focus by Tab or by click, so ClickLabel's keys
    // reach it.
    auto nameLabel = [&](const char* name, const QString& description, double l, double t, double w, double h) {
        auto* lbl = new ClickLabel(frame1);
        lbl->setObjectName(name);
        lbl->setAutoFillBackground(true);
        QPalette p = lbl->palette();
        p.setColor(QPalette::Window, Qt::white);
        p.setColor(QPalette::WindowText, Qt::black);
        lbl->setPalette(p);
        lbl->setFocusPolicy(Qt::StrongFocus);
        lbl->setCursor(Qt::PointingHandCursor);
        lbl->setAccessibleDescription(description);
        placeTwips(lbl, l, t, w, h);
        return lbl;
    };
    lblSceneNameA_ = nameLabel("lblSceneNameA", QStringLiteral("Scene A name; click to rename"), 45, 570, 2265, 240);

    // Read as how far the fade stands toward Scene B.
    sliderXfader_ = new PercentSlider(Qt::Vertical, frame1);
    sliderXfader_->setObjectName("sliderXfader");
    // 0 to 255 in steps of 25 a page. The value goes to the console unchanged.
    sliderXfader_->setRange(0, 255);
    sliderXfader_->setInvertedAppearance(true); // 0 (Scene A) at the top
    // The keys and the wheel follow the flipped appearance.
    sliderXfader_->setInvertedControls(true);
    sliderXfader_->setPageStep(25);
    sliderXfader_->setAccessibleName(QStringLiteral("Crossfader, Scene A at the top, Scene B at the bottom"));
    placeTwips(sliderXfader_, 210, 930, 675, 2655);

    QPushButton* cmdGo = button(frame1, "cmdGo", QStringLiteral("&Go"), QStringLiteral("start crossfade"), 1005, 1440, 630, 315);
    QPushButton* cmdBack = button(frame1, "cmdBack", QStringLiteral("&Back"), QStringLiteral("cut back to prev scene"), 1020, 1800, 615, 315);
    QPushButton* cmdCut = button(frame1, "cmdCut", QStringLiteral("&Cut"), QStringLiteral("immediate cut to next scene"), 1020, 2160, 555, 315);

    lblTime_ = new QLabel(frame1);
    lblTime_->setObjectName("lblTime");
    lblTime_->setAccessibleDescription(QStringLiteral("Remaining fade time in seconds"));
    placeTwips(lblTime_, 1020, 2460, 495, 195);

    auto* fadeLabel = new QLabel(QStringLiteral("Fade Time"), frame1);
    fadeLabel->setObjectName("Label1");
    placeTwips(fadeLabel, 960, 2820, 1020, 195); // room for the whole caption

    txtRate_ = new QLineEdit(frame1);
    txtRate_->setObjectName("txtRate");
    txtRate_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    txtRate_->setToolTip(QStringLiteral("crossfade time in seconds"));
    txtRate_->setAccessibleName(QStringLiteral("Fade time in seconds"));
    fadeLabel->setBuddy(txtRate_);
    placeTwips(txtRate_, 960, 3060, 450, 315);

    auto* upDown = new QWidget(frame1);
    upDown->setObjectName("UpDown1");
    placeTwips(upDown, 1425, 3060, 210, 315);
    auto* up = new QToolButton(upDown);
    up->setObjectName("UpDown1_up");
    up->setArrowType(Qt::UpArrow);
    up->setAccessibleName(QStringLiteral("Fade time up half a second"));
    up->setGeometry(0, 0, upDown->width(), upDown->height() / 2);
    auto* down = new QToolButton(upDown);
    down->setObjectName("UpDown1_down");
    down->setArrowType(Qt::DownArrow);
    down->setAccessibleName(QStringLiteral("Fade time down half a second"));
    // The lower half takes whatever height the upper one leaves: in a 21-pixel box the up arrow
    // gets 10 pixels and the down arrow 11, starting at 10.
    down->setGeometry(0, upDown->height() / 2, upDown->width(), upDown->height() - upDown->height() / 2);

    QPushButton* cmdSceneB = button(frame1, "cmdSceneB", QStringLiteral("Scene B:"), QStringLiteral("Load a cue into scene B"), 60, 3660, 915, 255);
    lblSceneB_ = sceneLabel(frame1, "lblSceneB", QStringLiteral("Scene B cue number"), 1020, 3660);
    QPushButton* cmdSaveB = button(frame1, "cmdSaveB", QStringLiteral("Save"), QStringLiteral("Save scene B as a cue"), 1635, 3675, 675, 255);
    cmdSaveB->setAccessibleName(QStringLiteral("Save scene B as a cue"));
    lblSceneNameB_ = nameLabel("lblSceneNameB", QStringLiteral("Scene B name; click to rename"), 120, 3945, 2205, 270);

    // ---- Grand master ----
    auto* frame2 = new QGroupBox(QStringLiteral("Grand Master"), this);
    frame2->setObjectName("Frame2");
    placeTwips(frame2, 2370, 15, 1260, 4305);

    sliderGrandMaster_ = new QSlider(Qt::Vertical, frame2);
    sliderGrandMaster_->setObjectName("sliderGrandMaster");
    // The widget shows the level (255 - the console's position), filled from the bottom like
    // the channel faders, and a screen reader announces the level; the console keeps the
    // position (0 = full output).
    sliderGrandMaster_->setRange(0, 255);
    sliderGrandMaster_->setPageStep(25);
    sliderGrandMaster_->setAccessibleName(QStringLiteral("Grand master, full at the top"));
    placeTwips(sliderGrandMaster_, 330, 330, 555, 3210);

    // A red patch behind the Blackout button, shown only while blackout is on.
    pictBlackout_ = new QWidget(frame2);
    pictBlackout_->setObjectName("pictBlackout");
    pictBlackout_->setAutoFillBackground(true);
    QPalette red = pictBlackout_->palette();
    red.setColor(QPalette::Window, Qt::red);
    pictBlackout_->setPalette(red);
    pictBlackout_->setAccessibleName(QStringLiteral("Blackout is on"));
    placeTwips(pictBlackout_, 75, 3615, 1095, 495);

    QPushButton* cmdBlackout = button(frame2, "cmdBlackout", QStringLiteral("Black&out"), QString(), 150, 3675, 945, 375);
    QPalette bp = cmdBlackout->palette();
    bp.setColor(QPalette::Button, Qt::red);
    cmdBlackout->setPalette(bp);
    cmdBlackout->setStyleSheet(QStringLiteral("background-color: rgb(255, 0, 0);"));
    // A switch: a screen reader says pressed while the stage is blacked out.
    cmdBlackout->setCheckable(true);
    cmdBlackout->setAccessibleName(QStringLiteral("Blackout"));
    // The button is drawn over the patch, so the patch shows as a red edge around it.
    pictBlackout_->stackUnder(cmdBlackout);

    // The stage panel is built before the wiring, because the connections and the first display
    // below use lblBlackoutBanner_.
    buildStagePanel(kStagePanelTop);

    status_ = new QStatusBar(this);
    status_->setObjectName("StatusBar1");
    status_->setSizeGripEnabled(false);
    status_->setAccessibleDescription(QStringLiteral("Keypad entry"));
    // The status line runs across the full width, 315 twips tall at the bottom. setCompact places
    // it again whenever the height changes.
    status_->setGeometry(0, height() - twipsToPixelsY(kStatusHeight), width(), twipsToPixelsY(kStatusHeight));

    // ---- Wiring ----
    connect(cmdGo, &QPushButton::clicked, &playback_, &Playback::cmdGo_Click);
    connect(cmdBack, &QPushButton::clicked, &playback_, &Playback::cmdBack_Click);
    connect(cmdCut, &QPushButton::clicked, &playback_, &Playback::cmdCut_Click);
    // Blackout says whether it is on: a toggle whose state is the console's blackout.
    cmdBlackout->setCheckable(true);
    // Any blackout value other than kFalse counts as on.
    cmdBlackout->setChecked(console_.state().blackout != kFalse);
    connect(cmdBlackout, &QPushButton::clicked, &playback_, &Playback::cmdBlackout_Click);
    // A click toggles the button by itself. This connection is made after the one to Playback, so
    // it runs after the blackout has been handled and then sets the check back to the console's
    // actual state.
    connect(cmdBlackout, &QPushButton::clicked, cmdBlackout,
            [this, cmdBlackout] { cmdBlackout->setChecked(console_.state().blackout != kFalse); });
    connect(&console_, &Console::blackoutChanged, cmdBlackout, &QPushButton::setChecked);
    connect(cmdSceneA, &QPushButton::clicked, &playback_, &Playback::cmdSceneA_Click);
    connect(cmdSceneB, &QPushButton::clicked, &playback_, &Playback::cmdSceneB_Click);
    connect(cmdSaveA, &QPushButton::clicked, &playback_, &Playback::cmdSaveA_Click);
    connect(cmdSaveB, &QPushButton::clicked, &playback_, &Playback::cmdSaveB_Click);
    connect(lblSceneNameA_, &ClickLabel::clicked, &playback_, &Playback::lblSceneNameA_Click);
    connect(lblSceneNameB_, &ClickLabel::clicked, &playback_, &Playback::lblSceneNameB_Click);
    connect(up, &QToolButton::clicked, &playback_, &Playback::fadeTimeUp);
    connect(down, &QToolButton::clicked, &playback_, &Playback::fadeTimeDown);
    // Every change of the box that the console did not make itself: typing, pasting, undo,
    // or a screen reader's edit through the accessibility interface.
    connect(txtRate_, &QLineEdit::textChanged, this, [this](const QString& t) {
        // Text set by showText runs under showingRate_ and is not stored again.
        if (!showingRate_)
            texts_.set(RunTexts::Rate, t);
    });

    // The operator moves a slider: mix. Positions set by code only show.
    connect(sliderXfader_, &QSlider::valueChanged, this, [this](int v) {
        // Values set by code arrive with showing_ set and are not passed on.
        if (!showing_)
            console_.operatorMovedCrossfader(v);
    });
    connect(sliderGrandMaster_, &QSlider::valueChanged, this, [this](int v) {
        // The level becomes a position: the slider at its top, 255, is position 0, full output.
        if (!showing_)
            console_.operatorMovedGrandMaster(255 - v);
    });
    // setValue emits valueChanged only when the value changes, and the guard stops that from
    // reaching the console.
    connect(&console_, &Console::crossfaderChanged, this, [this](int v) {
        showing_ = true;
        sliderXfader_->setValue(v);
        showing_ = false;
    });
    connect(&console_, &Console::grandMasterChanged, this, [this](int v) {
        showing_ = true;
        // A console position of 55 shows as level 200.
        sliderGrandMaster_->setValue(255 - v);
        showing_ = false;
    });
    connect(&console_, &Console::blackoutChanged, pictBlackout_, &QWidget::setVisible);
    connect(&console_, &Console::blackoutChanged, lblBlackoutBanner_, &QWidget::setVisible);
    connect(&console_, &Console::blackoutChanged, cmdBlackout, &QPushButton::setChecked);
    // The stage panel is redrawn on playback changes, on notice changes and on every crossfader
    // move.
    connect(&playback_, &Playback::changed, this, &frmRun::showStage);
    connect(&playback_, &Playback::noticeChanged, this, &frmRun::showStage);
    connect(&console_, &Console::crossfaderChanged, this, &frmRun::showStage);
    connect(&texts_, &RunTexts::textChanged, this, [this](RunTexts::Field f, const QString& t) { showText(f, t); });

    // Show what the console holds now.
    showing_ = true;
    sliderXfader_->setValue(console_.state().xfader);
    sliderGrandMaster_->setValue(255 - console_.state().grandMaster);
    showing_ = false;
    pictBlackout_->setVisible(console_.state().blackout != kFalse);
    lblBlackoutBanner_->setVisible(console_.state().blackout != kFalse);
    cmdBlackout->setChecked(console_.state().blackout != kFalse);
    // Every field is shown once, up to FieldCount, which is itself not a field.
    for (int f = 0; f < RunTexts::FieldCount; ++f)
        showText(f, texts_.text(static_cast<RunTexts::Field>(f)));
    showStage();
    // Ctrl+G, Ctrl+B, Ctrl+C and Ctrl+O are the desk's keys, which work from every window.
}

void frmRun::buildStagePanel(double top)
{
    // Only the labels are created here. Their rows, fonts and sizes come from arrangeStagePanel,
    // which also places the panel again.
    stagePanel_ = new QWidget(this);
    QWidget* panel = stagePanel_;
    panel->setObjectName("stagePanel");
    placeTwips(panel, 15, top, kWidth - 45, kStagePanelHeight);

    lblBlackoutBanner_ = new QLabel(QStringLiteral("BLACKOUT"), panel);
    lblBlackoutBanner_->setObjectName("lblBlackoutBanner");
    lblBlackoutBanner_->setAlignment(Qt::AlignCenter);
    tint(lblBlackoutBanner_, QColor(200, 0, 0), Qt::white);

    lblLiveTag_ = new QLabel(QStringLiteral("LIVE"), panel);
    lblLiveTag_->setObjectName("lblLiveTag");
    lblLiveTag_->setAlignment(Qt::AlignCenter);
    lblLiveTag_->setMargin(3);
    tint(lblLiveTag_, QColor(0, 128, 0), Qt::white);
    lblLiveNumber_ = new QLabel(panel);
    lblLiveNumber_->setObjectName("lblLiveCue");
    lblLiveNumber_->setTextInteractionFlags(Qt::NoTextInteraction);

    lblLiveTitle_ = new ElidingLabel(panel);
    lblLiveTitle_->setObjectName("lblLiveTitle");

    lblNext_ = new ElidingLabel(panel);
    lblNext_->setObjectName("lblNextCue");

    fadeProgress_ = new QProgressBar(panel);
    fadeProgress_->setObjectName("fadeProgress");
    // The bar counts in thousandths of the fade; showStage scales the progress by 1000.
    fadeProgress_->setRange(0, 1000);
    fadeProgress_->setTextVisible(false);
    fadeProgress_->setAccessibleName(QStringLiteral("Fade progress"));
    fadeProgress_->setMaximumHeight(14);
    lblTimeLeft_ = new QLabel(panel);
    lblTimeLeft_->setObjectName("lblTimeLeft");

    lblNotice_ = new QLabel(panel);
    lblNotice_->setObjectName("lblNotice");
    QPalette np = lblNotice_->palette();
    np.setColor(QPalette::WindowText, QColor(170, 0, 0));
    lblNotice_->setPalette(np);

    arrangeStagePanel();
}

QSize frmRun::sizeFor(bool compact)
{
    // The width is the same in both forms; only the height changes.
    return {twipsToPixelsX(kWidth), twipsToPixelsY(compact ? kCompactHeight : kHeight)};
}

void frmRun::setCompact(bool compact)
{
    // A call that does not change the form does nothing.
    if (compact == compact_)
        return;
    compact_ = compact;
    setFixedSize(sizeFor(compact_));
    status_->setGeometry(0, height() - twipsToPixelsY(kStatusHeight), width(), twipsToPixelsY(kStatusHeight));
    arrangeStagePanel();
    // Redrawn after the layout so that the titles are cut for their new widths.
    showStage(); // long titles are cut anew for their new room
}

void frmRun::arrangeStagePanel()
{
    QWidget* panel = stagePanel_;
    // A widget holds only one layout, so the old one is deleted before a new one is made. Deleting
    // a layout leaves its widgets alive as children of the panel.
    delete panel->layout(); // the labels stay; only their rows are laid anew
    placeTwips(panel, 15, kStagePanelTop, kWidth - 45, compact_ ? kCompactStagePanelHeight : kStagePanelHeight);
    const QFont base = font();
    auto* rows = new QVBoxLayout(panel);
    rows->setContentsMargins(4, 2, 4, 2);
    rows->setSpacing(compact_ ? 1 : 2);

    // The banner keeps its room while hidden, so the cues below never jump; beside the live
    // cue it takes its room only while shown, leaving the title the rest.
    QSizePolicy keep = lblBlackoutBanner_->sizePolicy();
    // In the full form the hidden banner keeps its row's height. In the compact form it gives its
    // width back to the title while hidden.
    keep.setRetainSizeWhenHidden(!compact_);
    lblBlackoutBanner_->setSizePolicy(keep);
    lblBlackoutBanner_->setMargin(compact_ ? 3 : 0);
    lblBlackoutBanner_->setFont(boldFont(base, compact_ ? 9 : 14));
    lblLiveTag_->setFont(boldFont(base, compact_ ? 9 : 10));
    lblLiveNumber_->setFont(boldFont(base, compact_ ? 11 : 18));
    lblLiveTitle_->setFont(boldFont(base, compact_ ? 9 : 11));
    lblNext_->setFont(boldFont(base, compact_ ? 8 : 9));
    lblNotice_->setFont(boldFont(base, compact_ ? 8 : 9));

    auto* liveRow = new QHBoxLayout;
    liveRow->setSpacing(6);
    if (compact_) {
        // LIVE, the cue, its title and the banner on one line.
        liveRow->addWidget(lblLiveTag_);
        liveRow->addWidget(lblLiveNumber_);
        liveRow->addWidget(lblLiveTitle_, 1);
        liveRow->addWidget(lblBlackoutBanner_);
        rows->addLayout(liveRow);
    } else {
        // In the full form the banner has a row of its own above the live cue, and the title sits
        // on its own line below.
        rows->addWidget(lblBlackoutBanner_);
        liveRow->addWidget(lblLiveTag_);
        liveRow->addWidget(lblLiveNumber_, 1);
        rows->addLayout(liveRow);
        rows->addWidget(lblLiveTitle_);
    }
    rows->addWidget(lblNext_);
    auto* fadeRow = new QHBoxLayout;
    fadeRow->setSpacing(6);
    fadeRow->addWidget(fadeProgress_, 1);
    fadeRow->addWidget(lblTimeLeft_);
    rows->addLayout(fadeRow);
    rows->addWidget(lblNotice_);
    // The stretch keeps the rows at the top of the panel.
    rows->addStretch(1);
    // The rows are laid out at once, so the labels already have their new widths when showStage
    // cuts the titles.
    rows->activate();
}

void frmRun::showStage()
{
    // Every line of the panel is drawn from one RunView snapshot taken from Playback.
    const RunView v = playback_.runView();
    const QString scene = v.liveIsB ? QStringLiteral("Scene B") : QStringLiteral("Scene A");
    // An empty live cue number shows as "Cue -".
    const QString number = v.liveNumber.isEmpty() ? QStringLiteral("-") : v.liveNumber;
    lblLiveNumber_->setText(QStringLiteral("Cue ") + number);
    lblLiveNumber_->setAccessibleDescription(QStringLiteral("Live cue, ") + scene);
    lblLiveTag_->setToolTip(scene + QStringLiteral(" is live"));
    setElided(lblLiveTitle_, v.liveTitle, QStringLiteral("Live cue title: ") + v.liveTitle);

    QString next;
    // The end of the list wins over any next cue. Otherwise a next cue 12 titled "Finale" shows as
    // "NEXT: Cue 12  Finale", and one without a title as "NEXT: Cue 12".
    if (v.endOfList)
        next = QStringLiteral("NEXT: ") + Playback::endOfListText();
    else if (v.nextNumber.isEmpty())
        next = QStringLiteral("NEXT: -");
    else
        next = QStringLiteral("NEXT: Cue ") + v.nextNumber
               + (v.nextTitle.isEmpty() ? QString() : QStringLiteral("  ") + v.nextTitle);
    setElided(lblNext_, next, QStringLiteral("Next cue: ") + next);

    // During a fade, progress 0.375 fills the bar to 375 and 2.46 seconds left reads "Time left:
    // 2.5 s". When no fade is running, the bar is empty and the time reads "-".
    fadeProgress_->setValue(v.fading ? static_cast<int>(std::lround(v.progress * 1000)) : 0);
    const QString left = v.fading ? QStringLiteral("Time left: %1 s").arg(v.secondsLeft, 0, 'f', 1)
                                  : QStringLiteral("Time left: -");
    lblTimeLeft_->setText(left);
    lblNotice_->setText(playback_.notice());
}

void frmRun::showText(int field, const QString& text)
{
    switch (static_cast<RunTexts::Field>(field)) {
    case RunTexts::Rate:
        // The text is set only when it differs, so the operator's cursor and undo history survive
        // an echo of their own typing. showingRate_ keeps the set from being stored back in
        // RunTexts.
        if (txtRate_->text() != text) {
            showingRate_ = true;
            txtRate_->setText(text);
            showingRate_ = false;
        }
        break;
    case RunTexts::SceneA: lblSceneA_->setText(text); break;
    case RunTexts::SceneB: lblSceneB_->setText(text); break;
    case RunTexts::SceneNameA:
    case RunTexts::SceneNameB: {
        // A scene without a title is read as such, not as the control beside it.
        const bool a = static_cast<RunTexts::Field>(field) == RunTexts::SceneNameA;
        // A titled scene gets an empty accessible name, so a screen reader reads the label's text
        // itself.
        QLabel* name = a ? static_cast<QLabel*>(lblSceneNameA_) : static_cast<QLabel*>(lblSceneNameB_);
        name->setText(text);
        name->setAccessibleName(text.trimmed().isEmpty() ? QString(a ? "Scene A: no title" : "Scene B: no title")
                                                         : QString());
        break;
    }
    case RunTexts::Time: lblTime_->setText(text); break;
    case RunTexts::Status:
        status_->showMessage(text);
        status_->setAccessibleName(text); // a screen reader reads what was typed
        break;
    // FieldCount is a count, not a field, so nothing is shown for it.
    case RunTexts::FieldCount: break;
    }
}

} // namespace lumi
