#pragma once
// The fader window: one channel strip per fader in two rows (Scene A above, Scene B
// below), the scroll bar, and the menu bar through which every other window opens.

#include <QMainWindow>
#include <QPushButton>
#include <vector>

class QFrame;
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

private:
    bool held_ = false;
};

class frmMain : public QMainWindow {
    Q_OBJECT
public:
    frmMain(Desk& desk, QWidget* parent = nullptr);

    // Creates and places the strips for the console's number of faders.
    void drawMainForm();

    // Fader k's slider; its value is the level in percent (100 - the desk's position).
    QSlider* slider(int k) const { return strips_[k].slider; }
    QLineEdit* levelBox(int k) const { return strips_[k].level; }
    QLineEdit* labelBox(int k) const { return strips_[k].label; }
    BumpButton* bumpButton(int k) const { return strips_[k].bump; }
    QScrollBar* scrollBar() const { return scroll_; }
    QAction* action(const QString& objectName) const;

    // Lets the window close without running shut-down (the console is being reloaded).
    void closeWithoutShutDown();
    // The container of fader column i (both rows); hidden while outside the window.
    QWidget* column(int i) const { return columns_[i]; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    struct Strip {
        QLineEdit* label = nullptr;
        QLineEdit* level = nullptr;
        QSlider* slider = nullptr;
        QFrame* led = nullptr;
        BumpButton* bump = nullptr;
    };
    void buildMenus();
    void placeStrips(int scrollValue);
    void scrollToColumn(int i);
    void showSlider(int k, int position);
    void showColours();
    void showDmxLevelsToggled();

    Desk& desk_;
    Console& console_;
    QWidget* board_ = nullptr;
    QScrollBar* scroll_ = nullptr;
    std::vector<Strip> strips_;
    std::vector<QWidget*> columns_; // one per fader: the Scene A and Scene B strips
    QAction* showDmxLevels_ = nullptr;
    bool shuttingDown_ = false;
    bool reloading_ = false;
};

} // namespace lumi
