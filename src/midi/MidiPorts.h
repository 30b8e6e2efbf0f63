#pragma once
// Where MIDI comes from and goes to: the ports of the system's MIDI layer (RtMidiInput /
// RtMidiOutput, on ALSA or JACK), or test back-ends that hand messages in and keep what is
// sent. Ports are chosen by name; the list is read again whenever it is asked for, so a
// device that was unplugged and comes back is found under its name.

#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>
#include <vector>

namespace lumi {

using MidiBytes = std::vector<unsigned char>;

// True when a listed port is the one remembered under this name: the same text, or the same
// text but for the client and port numbers the ALSA sequencer puts at the end ("... 24:0"),
// which change when a device is plugged in again.
bool sameMidiPort(const QString& listed, const QString& wanted);
// A listed port that belongs to the console itself.
bool isOwnMidiPort(const QString& listed, const QString& clientName);

class MidiInput {
public:
    // Runs on the MIDI layer's own thread, once per message.
    using Handler = std::function<void(const unsigned char* data, std::size_t size)>;
    virtual ~MidiInput() = default;
    // The names of the ports that can be read now (the console's own ports left out).
    virtual QStringList ports() = 0;
    // Opens the port with this name; false, with errorString(), when there is none.
    virtual bool open(const QString& name, Handler handler) = 0;
    // Closes; the handler is not called once this returns.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual QString errorString() const = 0;
};

class MidiOutput {
public:
    virtual ~MidiOutput() = default;
    virtual QStringList ports() = 0;
    virtual bool open(const QString& name) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // False when the message could not be handed to the port.
    virtual bool send(const MidiBytes& message) = 0;
    virtual QString errorString() const = 0;
};

// The test back-ends. A test lists the ports that "exist" and delivers messages as a device
// would; a port taken out of the list behaves like an unplugged device.
class FakeMidiInput : public MidiInput {
public:
    QStringList available;
    QStringList ports() override { return available; }
    bool open(const QString& name, Handler handler) override
    {
        if (!available.contains(name))
            return false;
        std::lock_guard lock(mutex_);
        handler_ = std::move(handler);
        ++opens;
        return true;
    }
    void close() override
    {
        std::lock_guard lock(mutex_);
        handler_ = nullptr;
    }
    bool isOpen() const override
    {
        std::lock_guard lock(mutex_);
        return handler_ != nullptr;
    }
    QString errorString() const override { return QStringLiteral("no such port"); }
    void deliver(const MidiBytes& m)
    {
        std::lock_guard lock(mutex_);
        if (handler_)
            handler_(m.data(), m.size());
    }
    int opens = 0;

private:
    mutable std::mutex mutex_;
    Handler handler_;
};

class FakeMidiOutput : public MidiOutput {
public:
    QStringList available;
    std::vector<MidiBytes> sent;
    QStringList ports() override { return available; }
    bool open(const QString& name) override
    {
        open_ = available.contains(name);
        return open_;
    }
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }
    bool send(const MidiBytes& m) override
    {
        if (!open_)
            return false;
        sent.push_back(m);
        return true;
    }
    QString errorString() const override { return QStringLiteral("no such port"); }

private:
    bool open_ = false;
};

} // namespace lumi
