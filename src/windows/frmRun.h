#pragma once
// The run console window: crossfader with Go, Back and Cut, the two scenes' cue numbers and
// names, the fade time box and its arrows, the grand master and the blackout button. A
// view over Playback, RunTexts and the console.

#include <QLabel>
#include <QWidget>

class QGroupBox;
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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showText(int field, const QString& text);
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
    bool showing_ = false;            // positions set by code: no operator event
    bool showingRate_ = false;        // the fade time box set by the console
    const QEvent* lastKey_ = nullptr; // a key event already previewed, on its way up
    int lastKeyCode_ = 0;
    QObject* lastKeyTarget_ = nullptr;
};

} // namespace lumi
