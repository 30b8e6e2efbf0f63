#include "devices/QtSerialPortControl.h"

#include <QDeadlineTimer>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#endif

namespace lumi {

QtSerialPortControl::QtSerialPortControl(std::function<QString(int)> deviceName, QObject* parent)
    : QObject(parent), deviceName_(std::move(deviceName))
{
    // A device that goes away (a widget unplugged, the far end of a line closed) makes the
    // port report errors again and again; the port is closed at the first one. A device
    // that is only busy (its buffer full) keeps its port.
    connect(&port_, &QSerialPort::errorOccurred, this, &QtSerialPortControl::onError);
    connect(&port_, &QSerialPort::bytesWritten, this, &QtSerialPortControl::onBytesWritten);
    // The driver says nothing when its queue has gone out to the device: it is asked.
    drainPoll_.setTimerType(Qt::PreciseTimer);
    connect(&drainPoll_, &QTimer::timeout, this, [this] {
        if (++drainPolls_ == kFastDrainPolls)
            drainPoll_.setInterval(kSlowDrainPollMs);
        checkDrained();
    });
}

qint64 QtSerialPortControl::driverOutputQueue(qintptr handle)
{
#ifdef Q_OS_UNIX
    int n = 0;
    if (handle < 0 || ::ioctl(static_cast<int>(handle), TIOCOUTQ, &n) != 0)
        return 0;
    return n;
#else
    Q_UNUSED(handle);
    return 0;
#endif
}

qint64 QtSerialPortControl::bytesInDriver() const
{
    if (!port_.isOpen() || !outputQueue_)
        return 0;
    return std::max<qint64>(0, outputQueue_(port_.handle()));
}

QtSerialPortControl::~QtSerialPortControl()
{
    port_.close();
}

bool QtSerialPortControl::setPortNumber(int portNumber)
{
    if (port_.isOpen())
        return false;
    portNumber_ = portNumber;
    return true;
}

bool QtSerialPortControl::open()
{
    if (port_.isOpen())
        return true;
    const QString name = deviceName_ ? deviceName_(portNumber_) : QString();
    if (name.isEmpty())
        return false;
    port_.setPortName(name);
    writing_ = false;
    queued_ = 0;
    firstStart_ = 0;
    messageEnds_.clear();
    drainPoll_.stop();
    return port_.open(QIODevice::ReadWrite);
}

void QtSerialPortControl::close()
{
    if (port_.isOpen()) {
        closing_ = true;
        finishMessageInProgress();
        closing_ = false;
    }
    writing_ = false;
    drainPoll_.stop();
    messageEnds_.clear();
    if (port_.isOpen())
        port_.close();
}

qint64 QtSerialPortControl::bytesHandedToSystem() const
{
    return port_.isOpen() ? queued_ - port_.bytesToWrite() : queued_;
}

void QtSerialPortControl::forgetTakenMessages()
{
    const qint64 handed = bytesHandedToSystem();
    while (!messageEnds_.empty() && messageEnds_.front() <= handed) {
        firstStart_ = messageEnds_.front();
        messageEnds_.pop_front();
    }
}

void QtSerialPortControl::finishMessageInProgress()
{
    QDeadlineTimer deadline(kFinishMessageMs);
    for (;;) {
        forgetTakenMessages();
        // The first message not fully taken is in progress when the system has some of it.
        if (messageEnds_.empty() || bytesHandedToSystem() == firstStart_ || !port_.isOpen() || deadline.hasExpired())
            return;
        port_.waitForBytesWritten(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
    }
}

bool QtSerialPortControl::write(const QByteArray& bytes)
{
    if (!port_.isOpen())
        return false;
    if (port_.bytesToWrite() > kMaxQueuedBytes)
        return false;
    inWrite_ = true;
    const bool queued = port_.write(bytes) == bytes.size();
    if (queued) {
        writing_ = true;
        queued_ += bytes.size();
        messageEnds_.push_back(queued_);
        // Hand the bytes to the system now rather than at the next turn of the event loop.
        // What it cannot take yet goes out when the device takes bytes again.
        port_.flush();
    }
    inWrite_ = false;
    // The flush may have found the device gone.
    if (!port_.isOpen()) {
        writing_ = false;
        return false;
    }
    if (queued) {
        if (!drainPoll_.isActive()) {
            drainPolls_ = 0;
            drainPoll_.start(kDrainPollMs);
        }
        checkDrained();
    }
    return queued;
}

void QtSerialPortControl::onBytesWritten()
{
    forgetTakenMessages();
    if (!inWrite_)
        checkDrained();
}

void QtSerialPortControl::checkDrained()
{
    if (!writing_ || !port_.isOpen()) {
        drainPoll_.stop();
        return;
    }
    // Still in the port's own buffer, or still in the driver's: the device has not taken it.
    if (port_.bytesToWrite() > 0 || bytesInDriver() > 0)
        return;
    writing_ = false;
    drainPoll_.stop();
    // Told from the event loop, so that a listener that writes again never runs inside a
    // read, a write or a wait of whoever uses the port.
    if (drainedQueued_)
        return;
    drainedQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            drainedQueued_ = false;
            if (port_.isOpen() && !writing_)
                notifyDrained();
        },
        Qt::QueuedConnection);
}

bool QtSerialPortControl::isBackPressure(QSerialPort::SerialPortError error) const
{
#ifdef Q_OS_UNIX
    if (error != QSerialPort::ResourceError && error != QSerialPort::WriteError)
        return false;
    // The system said "try again later" (EAGAIN): the device's buffer is full.
    const QString text = port_.errorString();
    if (text != qt_error_string(EAGAIN) && text != qt_error_string(EWOULDBLOCK))
        return false;
    // ... and the device is still there: no hang-up, no error on the line.
    pollfd p{static_cast<int>(port_.handle()), POLLOUT, 0};
    if (::poll(&p, 1, 0) < 0)
        return false;
    return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
#else
    Q_UNUSED(error);
    return false;
#endif
}

int QtSerialPortControl::bytesAvailable()
{
    if (!port_.isOpen())
        return 0;
    port_.waitForReadyRead(0); // take in what the system holds
    return port_.isOpen() ? static_cast<int>(port_.bytesAvailable()) : 0;
}

QByteArray QtSerialPortControl::readAll()
{
    if (!port_.isOpen())
        return {};
    port_.waitForReadyRead(0);
    return port_.readAll();
}

void QtSerialPortControl::waitMs(int ms)
{
    QDeadlineTimer deadline(ms);
    if (port_.isOpen())
        port_.flush();
    while (!deadline.hasExpired()) {
        if (!port_.isOpen())
            return;
        const int left = static_cast<int>(deadline.remainingTime());
        if (left <= 0)
            break;
        port_.waitForReadyRead(left);
    }
}

void QtSerialPortControl::onError(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::ResourceError:
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
        if (!port_.isOpen())
            break;
        if (isBackPressure(error)) {
            // Back-pressure, not a disconnect: the bytes wait in the port's buffer.
            port_.clearError();
            emit backPressure();
            break;
        }
        writing_ = false;
        drainPoll_.stop();
        port_.close();
        emit closedOnError(error);
        // The operator closing the port needs no word that it went.
        if (!closing_)
            notifyLost();
        break;
    default:
        break;
    }
}

} // namespace lumi
