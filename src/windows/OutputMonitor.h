#pragma once
// The DMX output monitor: for every fader its output level as a bar, the level in percent
// below it and the fader number under that. The caption names the active device; one line
// shows the last message sent to a DMX USB Pro.

#include <QFont>
#include <QWidget>
#include <vector>

class QLabel;

namespace lumi {

class Console;
class ProgBar;

class OutputMonitor : public QWidget {
    Q_OBJECT
public:
    explicit OutputMonitor(Console& console, QWidget* parent = nullptr);

    // Lays the window out for the console's number of faders.
    void drawOutputForm();

    // A bar, with its labels, is made when its group of bars first comes into view (the
    // window widened to it); until then bar(i), levelLabel(i) and channelLabel(i) are nullptr.
    int bars() const { return static_cast<int>(bars_.size()); }
    int barsMade() const;
    ProgBar* bar(int i) const { return bars_[i]; }
    QLabel* levelLabel(int i) const { return levels_[i]; }
    QLabel* channelLabel(int i) const { return chans_[i]; }
    QLabel* messageLine() const { return lblOut_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void showLevels();
    void showBarsInView();
    void makeGroup(int g);
    QString levelDescription(int i) const;
    Console& console_;
    std::vector<QWidget*> groups_;
    std::vector<ProgBar*> bars_;
    std::vector<QLabel*> levels_;
    std::vector<QLabel*> chans_;
    std::vector<int16_t> shownLevel_; // what each level label shows; -1: to be written
    QFont smallFont_;
    QFont narrowFont_;
    QLabel* lblMode_ = nullptr;
    QLabel* lblOut_ = nullptr;
};

} // namespace lumi
