#pragma once
// What the output side tells the operator: message boxes, the output monitor's caption and its
// message line. The output thread may call it; everything it shows is shown on the console's
// own thread. Boxes come one at a time: a message that arrives while a box is open waits for
// it to close, so a box never opens inside another and never holds up the output.

#include <QObject>
#include <QString>
#include <deque>

namespace lumi {

class Console;
class Dialogs;

class OutputNotices : public QObject {
    Q_OBJECT
public:
    OutputNotices(Dialogs& dialogs, Console& console, QObject* parent = nullptr);

    // From the console's thread the box opens at once (after any box already open); from
    // another thread it is queued to the console's thread.
    void message(const QString& text);
    void caption(const QString& text);
    void line(const QString& text);

    bool showingBox() const { return showing_; }

private:
    bool onOwnThread() const;
    void showPending();

    Dialogs& dialogs_;
    Console& console_;
    std::deque<QString> pending_;
    bool showing_ = false;
};

} // namespace lumi
