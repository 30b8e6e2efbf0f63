#pragma once
// The run console window: crossfader with Go, Back and Cut, the two scenes' cue numbers and
// names, the fade time box and its arrows, the grand master and the blackout button. A
// view over Playback, RunTexts and the console.

#include <QLabel>
#include <QWidget>

class QGroupBox;
class QProgressBar;
class QLineEdit;
class QPushButton;
class QSlider;
class QStatusBar;
class QToolButton;

namespace lumi {

class Console;
class Playback;
class RunTexts;

// A label the operator can click (or press Space / Enter on).
class ClickLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
};

class frmRun : public QWidget {
    Q_OBJECT
public:
    frmRun(Console& console, Playback& playback, RunTexts& texts, QWidget* parent = nullptr);

    QSlider* sliderXfader() const { return sliderXfader_; }
    QSlider* sliderGrandMaster() const { return sliderGrandMaster_; }
    QLineEdit* txtRate() const { return txtRate_; }
    QWidget* pictBlackout() const { return pictBlackout_; }
    QStatusBar* statusBar() const { return status_; }
    // The stage at a glance: the live and next cues, the fade, the blackout banner.
    QLabel* liveNumber() const { return lblLiveNumber_; }
    QLabel* liveTitle() const { return lblLiveTitle_; }
    QLabel* nextCue() const { return lblNext_; }
    QProgressBar* fadeProgress() const { return fadeProgress_; }
    QLabel* timeLeft() const { return lblTimeLeft_; }
    QLabel* notice() const { return lblNotice_; }
    QLabel* blackoutBanner() const { return lblBlackoutBanner_; }

    // The compact form, for a screen too low for the run console and the command line one
    // above the other: the stage panel shows the same in fewer, smaller lines (live cue and
    // its title on one line, the blackout banner beside them) and the window is lower.
    void setCompact(bool compact);
    bool isCompact() const { return compact_; }
    // The window's size in either form, in pixels.
    static QSize sizeFor(bool compact);

private:
    void showText(int field, const QString& text);
    void buildStagePanel(double top);
    void arrangeStagePanel();
    void showStage();
    QPushButton* button(QWidget* parent, const char* name, const QString& text, const QString& tip, double l, double t,
                        double w, double h);
    QLabel* sceneLabel(QWidget* parent, const char* name, const QString& description, double l, double t);

    Console& console_;
    Playback& playback_;
    RunTexts& texts_;
    QSlider* sliderXfader_ = nullptr;
    QSlider* sliderGrandMaster_ = nullptr;
    QLineEdit* txtRate_ = nullptr;
    QLabel* lblSceneA_ = nullptr;
    QLabel* lblSceneB_ = nullptr;
    ClickLabel* lblSceneNameA_ = nullptr;
    ClickLabel* lblSceneNameB_ = nullptr;
    QLabel* lblTime_ = nullptr;
    QWidget* pictBlackout_ = nullptr;
    QStatusBar* status_ = nullptr;
    QLabel* lblLiveTag_ = nullptr;
    QLabel* lblLiveNumber_ = nullptr;
    QLabel* lblLiveTitle_ = nullptr;
    QLabel* lblNext_ = nullptr;
    QProgressBar* fadeProgress_ = nullptr;
    QLabel* lblTimeLeft_ = nullptr;
    QLabel* lblNotice_ = nullptr;
    QLabel* lblBlackoutBanner_ = nullptr;
    QWidget* stagePanel_ = nullptr;
    bool compact_ = false;
    bool showing_ = false;            // positions set by code: no operator event
    bool showingRate_ = false;        // the fade time box set by the console
};

} // namespace lumi
