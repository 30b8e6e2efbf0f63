#include "devices/OutputNotices.h"

#include "platform/Dialogs.h"
#include "state/Console.h"

#include <QThread>

namespace lumi {

OutputNotices::OutputNotices(Dialogs& dialogs, Console& console, QObject* parent)
    : QObject(parent), dialogs_(dialogs), console_(console)
{
}

bool OutputNotices::onOwnThread() const
{
    return QThread::currentThread() == thread();
}

void OutputNotices::message(const QString& text)
{
    if (!onOwnThread()) {
        QMetaObject::invokeMethod(this, [this, text] { message(text); }, Qt::QueuedConnection);
        return;
    }
    pending_.push_back(text);
    showPending();
}

void OutputNotices::showPending()
{
    // A box already open shows the next one when it closes (the loop below, further up the stack).
    if (showing_)
        return;
    while (!pending_.empty()) {
        const QString text = pending_.front();
        pending_.pop_front();
        showing_ = true;
        dialogs_.message(text);
        showing_ = false;
    }
}

void OutputNotices::caption(const QString& text)
{
    if (!onOwnThread()) {
        QMetaObject::invokeMethod(this, [this, text] { caption(text); }, Qt::QueuedConnection);
        return;
    }
    console_.setMonitorCaption(text);
}

void OutputNotices::line(const QString& text)
{
    if (!onOwnThread()) {
        QMetaObject::invokeMethod(this, [this, text] { line(text); }, Qt::QueuedConnection);
        return;
    }
    console_.setMonitorMessage(text);
}

} // namespace lumi
