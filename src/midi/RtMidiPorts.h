#pragma once
// MIDI ports of the system through RtMidi: the ALSA sequencer on a desktop, or a JACK server.
// Input is read on RtMidi's own thread. Each object keeps a second, unopened RtMidi client
// to read the port list, so listing never touches the client that is reading.

#include "midi/MidiPorts.h"

#include <memory>
#include <mutex>

class RtMidiIn;
class RtMidiOut;

namespace lumi {

// Which of the system's MIDI layers to use: "alsa", "jack", or empty for the first that works.
enum class MidiLayer { Any, Alsa, Jack };
MidiLayer midiLayerFromText(const QString& text);

// The client name the console's ports carry in the system's MIDI layer.
inline const QString kMidiClientName = QStringLiteral("Lumivardenix");


class RtMidiInput : public MidiInput {
public:
    explicit RtMidiInput(MidiLayer api = MidiLayer::Any, QString clientName = kMidiClientName);
    ~RtMidiInput() override;
    QStringList ports() override;
    bool open(const QString& name, Handler handler) override;
    void close() override;
    bool isOpen() const override;
    QString errorString() const override { return error_; }

private:
    static void callback(double, std::vector<unsigned char>* message, void* self);
    bool ensure();

    MidiLayer api_;
    QString clientName_;
    std::unique_ptr<RtMidiIn> in_;
    std::unique_ptr<RtMidiIn> probe_;
    mutable std::mutex mutex_;
    Handler handler_; // guarded by mutex_
    bool open_ = false;
    QString error_;
};

class RtMidiOutput : public MidiOutput {
public:
    explicit RtMidiOutput(MidiLayer api = MidiLayer::Any, QString clientName = kMidiClientName);
    ~RtMidiOutput() override;
    QStringList ports() override;
    bool open(const QString& name) override;
    void close() override;
    bool isOpen() const override { return open_; }
    bool send(const MidiBytes& message) override;
    QString errorString() const override { return error_; }

private:
    bool ensure();

    MidiLayer api_;
    QString clientName_;
    std::unique_ptr<RtMidiOut> out_;
    std::unique_ptr<RtMidiOut> probe_;
    bool open_ = false;
    QString error_;
};

} // namespace lumi
