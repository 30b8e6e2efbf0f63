#pragma once
// The fader window: one channel strip per fader in two rows (Scene A above, Scene B
// below), the scroll bar, and the menu bar through which every other window opens.

#include <QFont>
#include <QMainWindow>
#include <QPushButton>
#include <QTextEdit>
#include <vector>

class QFrame;
class QLabel;
class QLineEdit;
class QScrollBar;
class QSlider;
class QMenu;
class QAction;

namespace lumi {

class Console;
class Desk;

// A bump button: reports presses and releases with the mouse button used.
class BumpButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;
signals:
    void bumpDown(bool rightButton);
    void bumpUp(bool rightButton);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    // A Space bump ends when the button loses the focus (Tab, a click elsewhere, another
    // window), as a mouse bump ends when the button is released anywhere.
    void focusOutEvent(QFocusEvent* e) override;

private:
    void endKeyBump();
    bool held_ = false;
};

// A channel label box: several lines, centred, wrapping a long label onto the next line.
// Enter breaks the line; Tab moves on to the next control.
class ChanLabelBox : public QTextEdit {
    Q_OBJECT
public:
    explicit ChanLabelBox(QWidget* parent = nullptr);
    QString text() const { return toPlainText(); }
    // Shows a text set by the console (no edit event).
    void setText(const QString& text);

signals:
    // The operator changed the text.
    void textEdited(const QString& text);

protected:
    // Entered by keyboard, the box selects its text, so typing replaces the label.
    void focusInEvent(QFocusEvent* e) override;

private:
    void centre();
    bool setting_ = false;
};

class frmMain : public QMainWindow {
    Q_OBJECT
public:
    frmMain(Desk& desk, QWidget* parent = nullptr);

    // Creates and places the strips for the console's number of faders.
    void drawMainForm();

    // The strips of a fader are made when its column first comes into the window (scrolled
    // there, the window widened, or the keyboard walking onto it), and kept from then on; a
    // strip not made yet is nullptr. showColumn brings a fader's column into view.
    // Fader k's slider; its value is the level in percent (100 - the desk's position).
    QSlider* slider(int k) const { return strips_[k].slider; }
    QLineEdit* levelBox(int k) const { return strips_[k].level; }
    ChanLabelBox* labelBox(int k) const { return strips_[k].label; }
    BumpButton* bumpButton(int k) const { return strips_[k].bump; }
    // Scrolls column i (fader i + 1 of both rows) into the window, making its strips.
    void showColumn(int i);
    // How many fader columns have been made so far.
    int columnsMade() const;
    QScrollBar* scrollBar() const { return scroll_; }
    QAction* action(const QString& objectName) const;

    // The client size that shows every strip (Arrange All Windows narrows it to the screen),
    // and the smallest that still shows both rows whole.
    QSize preferredSize() const;
    QSize smallestSize() const;

    // Lets the window close without running shut-down (the console is being reloaded).
    void closeWithoutShutDown();
    // The container of fader column i (both rows); hidden while outside the window, nullptr
    // until it first comes into view.
    QWidget* column(int i) const { return columns_[i]; }
    // The status line: where the output goes, and the blackout banner while it is on.
    QLabel* outputStatus() const { return outputStatus_; }
    QLabel* blackoutBanner() const { return blackoutBanner_; }
    void showOutputStatus(const QString& text);
    // Why OSC control is not listening; the empty text hides it.
    void showOscStatus(const QString& problem);
    QLabel* oscStatus() const { return oscStatus_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    struct Strip {
        ChanLabelBox* label = nullptr;
        QLineEdit* level = nullptr;
        QSlider* slider = nullptr;
        QFrame* led = nullptr;
        BumpButton* bump = nullptr;
    };
    void buildMenus();
    void placeStrips(int scrollValue);
    QWidget* makeColumn(int i);
    void makeStrip(int k, QWidget* column);
    // Where the keyboard goes from strip k's control `part` (0 label, 1 slider, 2 bump).
    QWidget* stripControl(int k, int part);
    void showSlider(int k, int position);
    void showColours();
    void showDmxLevelsToggled();
    void nameFaders(int fader);
    void showLevels();

    Desk& desk_;
    Console& console_;
    QWidget* board_ = nullptr;
    QScrollBar* scroll_ = nullptr;
    std::vector<Strip> strips_;
    std::vector<QWidget*> columns_; // one per fader: the Scene A and Scene B strips, once made
    QFont labelFont_;
    QFont boldFont_;
    QAction* showDmxLevels_ = nullptr;
    QLabel* outputStatus_ = nullptr;
    QLabel* oscStatus_ = nullptr;
    QLabel* blackoutBanner_ = nullptr;
    bool shuttingDown_ = false;
    bool reloading_ = false;
};

} // namespace lumi
