#include "devices/QtSerialPortControl.h"

#include <QDeadlineTimer>

namespace lumi {

QtSerialPortControl::QtSerialPortControl(std::function<QString(int)> deviceName, QObject* parent)
    : QObject(parent), deviceName_(std::move(deviceName))
{
    // A device that goes away (a widget unplugged, the far end of a line closed) makes the
    // port report errors again and again; the port is closed at the first one.
    connect(&port_, &QSerialPort::errorOccurred, this, &QtSerialPortControl::onError);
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
    return port_.open(QIODevice::ReadWrite);
}

void QtSerialPortControl::close()
{
    if (port_.isOpen())
        port_.close();
}

bool QtSerialPortControl::write(const QByteArray& bytes)
{
    if (!port_.isOpen())
        return false;
    if (port_.bytesToWrite() > kMaxQueuedBytes)
        return false;
    if (port_.write(bytes) != bytes.size())
        return false;
    // Hand the bytes to the system now rather than at the next turn of the event loop.
    port_.flush();
    return true;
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
        if (port_.isOpen()) {
            port_.close();
            emit closedOnError(error);
            notifyLost();
        }
        break;
    default:
        break;
    }
}

} // namespace lumi
