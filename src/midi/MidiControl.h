#pragma once
// MIDI control of the console. Messages are read on the MIDI layer's thread and queued; the
// console's thread takes the queue and runs each through the same operations the windows
// use. A fader sweep cannot swamp the console: a control keeps only its latest value while
// it waits, and the queue holds at most kMaxQueued messages (the rest are dropped and
// counted).
//
// Pick-up: a hardware fader whose position does not match the console's level moves
// nothing until it reaches or passes the console's value; until then pickUp() tells where
// it stands. Feedback: the output port gets the console's levels (motor faders) when they
// change on the console, never echoing a level to the control that set it, and the LED
// states of Go, blackout, flashes, pages and the live scene.
//
// The chosen ports are kept in the settings by name. The port list is read every
// kPollMs: a device that goes away is closed, and opened again when it comes back.

#include "midi/MidiMapping.h"
#include "midi/MidiPorts.h"

#include <QObject>
#include <QElapsedTimer>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace lumi {

class Console;
class Dialogs;
class Playback;
class SettingsStore;
class SubmasterPanel;

// One message from the MIDI input, as the console's thread sees it.
struct MidiEvent {
    enum Type : unsigned char { Cc, NoteOn, NoteOff };
    Type type = Cc;
    unsigned char channel = 1; // 1..16
    unsigned char number = 0;
    unsigned char value = 0;
    // The lowest and highest values a CC took while it waited (a sweep whose steps were
    // merged still passes the console's level for pick-up).
    unsigned char lowest = 0;
    unsigned char highest = 0;
};
// Reads one raw message; false for messages the console does not use.
bool decodeMidi(const unsigned char* data, std::size_t size, MidiEvent* out);

class MidiControl : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxQueued = 256;
    static constexpr int kPollMs = 500;
    // Messages that follow each other closer than this run together, with one mix: a sweep
    // costs the console at most 50 mixes a second, as many as DMX refreshes.
    static constexpr int kBatchMs = 20;
    static inline const QString kMappingFile = QStringLiteral("midi-mappings.txt");

    MidiControl(Console& console, Playback& playback, SubmasterPanel& submasters, Dialogs& dialogs,
                std::unique_ptr<MidiInput> input, std::unique_ptr<MidiOutput> output, SettingsStore* settings,
                QString mappingPath, QObject* parent = nullptr);
    ~MidiControl() override;

    // Loads the mappings (a line that cannot be read is skipped; the operator is told which
    // in one message), opens the ports named in the settings and starts watching for them.
    void start();
    void stop();

    // Ports.
    QStringList inputPorts() { return input_->ports(); }
    QStringList outputPorts() { return output_->ports(); }
    QString inputName() const { return inputName_; }
    QString outputName() const { return outputName_; }
    bool inputConnected() const { return input_->isOpen(); }
    bool outputConnected() const { return output_->isOpen(); }
    // Chooses the ports (empty: none) and keeps the choice in the settings.
    void setPorts(const QString& input, const QString& output);
    // Reads the port list now: closes a port whose device has gone, opens one that came back.
    void poll();

    // Mappings.
    const std::vector<MidiMapping>& mappings() const { return mappings_; }
    QString mappingPath() const { return mappingPath_; }
    void addMapping(const MidiMapping& m);
    void removeMapping(int i);
    void setMappings(std::vector<MidiMapping> mappings); // for tests and tools: not saved

    // Learn: startLearn(), then a control of the console is touched (a fader, a submaster, the
    // grand master or blackout report themselves through the console; buttons call touch()),
    // then the hardware control is moved or pressed.
    enum class Learn { Off, WaitingForConsole, WaitingForHardware };
    void startLearn();
    void cancelLearn();
    void touch(MidiTarget target, int index = 0);
    Learn learnState() const { return learn_; }
    QString learnText() const;

    // Where a hardware fader stands while it has not picked up the console's level.
    struct PickUp {
        bool known = false;    // the hardware has sent a position
        bool pickedUp = false; // it moves the console
        int hardware = 0;      // its position, in the target's units
        int console = 0;       // the console's level in the same units
        int max = 0;           // the top of those units (100 or 255)
    };
    PickUp pickUp(int mapping) const;

    // Strips per submaster page (the submasters window's layout).
    std::function<int()> stripsPerPage;

    // Counters since the start.
    quint64 received() const { return received_; }
    quint64 dropped() const { return dropped_; }
    quint64 executed() const { return executed_; }
    int largestQueue() const { return largestQueue_; }
    quint64 feedbackSent() const { return feedbackSent_; }

signals:
    void mappingsChanged();
    void learnChanged();
    void portsChanged();
    void pickUpChanged();
    // After the console's thread has run a batch of messages.
    void batchDone();

private:
    void receive(const unsigned char* data, std::size_t size);
    void drain();
    void handle(const MidiEvent& e);
    void learnFrom(const MidiEvent& e);
    void apply(int i, int value, bool pressed, int lowest = -1, int highest = -1);
    void applyLevel(int i, int value, int lowest, int highest);
    void press(int i, bool pressed);

    // The console's level of a continuous target in its own units, and the top of them;
    // false when the target does not exist now (a fader past the channel count).
    bool level(const MidiMapping& m, int* value, int* max) const;
    bool setLevel(const MidiMapping& m, int value);
    bool ledState(const MidiMapping& m) const;
    int submasterOf(const MidiMapping& m) const;
    int strips() const;

    // Feedback.
    void levelChanged(MidiTarget target, int index); // index: slider k, submaster s, or 0
    void sendLevel(int i);
    void refreshLeds(bool all = false);
    void sendAll();
    void send(const MidiBytes& m);
    void save();
    void openInput();
    void openOutput();
    void learnConsole(MidiTarget target, int index);

    Console& console_;
    Playback& playback_;
    SubmasterPanel& submasters_;
    Dialogs& dialogs_;
    std::unique_ptr<MidiInput> input_;
    std::unique_ptr<MidiOutput> output_;
    SettingsStore* settings_;
    QString mappingPath_;
    QString inputName_, outputName_;
    std::vector<MidiMapping> mappings_;

    struct State {
        bool known = false;
        bool pickedUp = false;
        int hardware = 0;
        int sentLed = -1; // -1: nothing sent yet
    };
    std::vector<State> state_; // one per mapping
    unsigned char msb_[16][32] = {}; // the last MSB of each 14-bit pair
    int applying_ = -1;              // the mapping whose message is being run

    Learn learn_ = Learn::Off;
    MidiTarget learnTarget_ = MidiTarget::Go;
    int learnIndex_ = 0;
    QString learnt_;

    QTimer pollTimer_;
    QTimer batchTimer_;
    QElapsedTimer sinceDrain_;
    mutable std::mutex mutex_;
    std::vector<MidiEvent> queue_; // guarded by mutex_
    int ccAt_[16][128];            // a CC's place in queue_, -1 when not queued; guarded
    bool posted_ = false;          // guarded
    std::atomic<quint64> received_{0};
    std::atomic<quint64> dropped_{0};
    std::atomic<int> largestQueue_{0};
    quint64 executed_ = 0;
    quint64 feedbackSent_ = 0;
    bool busy_ = false;
};

// The MIDI keys of the settings store's "Startup" section.
struct MidiSettings {
    QString input;  // MidiInput: port name
    QString output; // MidiOutput: port name
    QString api;    // MidiApi: "alsa", "jack" or empty (the first that works)
};
MidiSettings readMidiSettings(const SettingsStore& store);

} // namespace lumi
