#pragma once
// The console's one serial port, shared by the DMX USB Pro link, the port scan and the
// device dialog's Test button. Ports are numbered from 1; portDeviceName() says which
// device of the system a number stands for.

#include <QByteArray>
#include <QString>
#include <functional>

namespace lumi {

// Serial port number n as the system names it: /dev/ttyUSB<n-1> on Linux and the other
// Unix systems, COM<n> on Windows. Empty for numbers below 1.
QString portDeviceName(int portNumber);

class SerialPortControl {
public:
    virtual ~SerialPortControl() = default;

    // The number takes effect at the next open; it cannot change while the port is open
    // (false then, and the number stays).
    virtual bool setPortNumber(int portNumber) = 0;
    virtual int portNumber() const = 0;

    // Opens the port with its current number; false when that failed. Opening an open port
    // changes nothing.
    virtual bool open() = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    // Sends the bytes; false when the port is not open or the bytes could not be queued.
    virtual bool write(const QByteArray& bytes) = 0;
    // Bytes that have arrived and not been read yet.
    virtual int bytesAvailable() = 0;
    // Takes every byte that has arrived.
    virtual QByteArray readAll() = 0;
    // Blocks the caller for `ms` milliseconds while sending what is queued and taking in
    // what arrives.
    virtual void waitMs(int ms) = 0;

    // True from a write until the device has taken every byte of it: neither the port nor
    // the system's driver holds any of it any more. A device that cannot take bytes for a
    // while (its buffer is full) stays busy; that is not an error.
    virtual bool isWriting() const { return false; }

    // Called when the port closed itself because its device went away or stopped working.
    void setLostHandler(std::function<void()> handler) { lost_ = std::move(handler); }
    // Called (from the event loop, never inside write()) when the device has taken every
    // byte written so far: isWriting() has turned false.
    void setDrainedHandler(std::function<void()> handler) { drained_ = std::move(handler); }

protected:
    void notifyLost()
    {
        if (lost_)
            lost_();
    }
    void notifyDrained()
    {
        if (drained_)
            drained_();
    }

private:
    std::function<void()> lost_;
    std::function<void()> drained_;
};

} // namespace lumi
