#pragma once
// The serial port over QSerialPort. The line settings stay at QSerialPort's defaults
// (9600 bit/s, 8 data bits, no parity, one stop bit): the DMX USB Pro talks over USB and
// ignores them.

#include "devices/SerialPortControl.h"

#include <QObject>
#include <QSerialPort>
#include <QTimer>
#include <deque>
#include <functional>

namespace lumi {

class QtSerialPortControl : public QObject, public SerialPortControl {
    Q_OBJECT
public:
    // Writes that pile up beyond this (nobody reads the far end) are dropped, not queued.
    static constexpr qint64 kMaxQueuedBytes = 64 * 1024;
    // While the driver still holds bytes, it is asked this often whether they went out;
    // after kFastDrainPolls unanswered asks (the device has stopped taking bytes) less often.
    static constexpr int kDrainPollMs = 2;
    static constexpr int kSlowDrainPollMs = 10;
    static constexpr int kFastDrainPolls = 50;
    // Closing waits at most this long for the rest of a message the system has begun to send.
    static constexpr int kFinishMessageMs = 500;

    // How many bytes the system's driver holds for the device: written to it, not yet taken
    // by the device. Given the port's file handle.
    using OutputQueue = std::function<qint64(qintptr handle)>;
    // The driver's own count (TIOCOUTQ on Unix; none elsewhere).
    static qint64 driverOutputQueue(qintptr handle);

    // deviceName maps a port number to the device to open; portDeviceName unless told.
    explicit QtSerialPortControl(std::function<QString(int)> deviceName = portDeviceName,
                                 QObject* parent = nullptr);
    // Where the driver's output queue is read from: the driver's own count unless told (a
    // device whose driver keeps no count, such as a pseudo-terminal, can be given one).
    void setOutputQueue(OutputQueue queue) { outputQueue_ = std::move(queue); }
    ~QtSerialPortControl() override;

    bool setPortNumber(int portNumber) override;
    int portNumber() const override { return portNumber_; }
    bool open() override;
    void close() override;
    bool isOpen() const override { return port_.isOpen(); }
    bool write(const QByteArray& bytes) override;
    bool isWriting() const override { return writing_; }
    // Bytes written and not yet taken by the system.
    qint64 bytesToWrite() const { return port_.isOpen() ? port_.bytesToWrite() : 0; }
    // Bytes the system has taken since the port opened.
    qint64 bytesHandedToSystem() const;
    // Bytes the driver holds for the device (0 while closed).
    qint64 bytesInDriver() const;
    int bytesAvailable() override;
    QByteArray readAll() override;
    void waitMs(int ms) override;

signals:
    // The port was closed because its device went away or stopped working.
    void closedOnError(QSerialPort::SerialPortError error);
    // The system could not take more bytes for now (its buffer is full); the port stays
    // open and sends the rest when the device takes bytes again.
    void backPressure();

private:
    void onError(QSerialPort::SerialPortError error);
    void onBytesWritten();
    // Whether everything written has reached the device; if so, says so once.
    void checkDrained();
    // Before closing: sends the rest of a message the system has begun to send, so the
    // device never gets one cut off. Messages not begun are dropped whole.
    void finishMessageInProgress();
    void forgetTakenMessages();
    // The error just reported is the system's "try again later" on a device that is still
    // there, not a failure.
    bool isBackPressure(QSerialPort::SerialPortError error) const;

    std::function<QString(int)> deviceName_;
    QSerialPort port_;
    int portNumber_ = 1;
    OutputQueue outputQueue_ = driverOutputQueue;
    QTimer drainPoll_;
    int drainPolls_ = 0;
    qint64 queued_ = 0;                // bytes written since the port opened
    std::deque<qint64> messageEnds_;   // where each message not yet fully taken ends
    qint64 firstStart_ = 0;            // where the first of them starts
    bool writing_ = false;
    bool inWrite_ = false;
    bool closing_ = false;
    bool drainedQueued_ = false;
};

} // namespace lumi
