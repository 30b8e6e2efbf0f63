/*
 * Implements MidiInput and MidiOutput on top of RtMidi, together with the port-name helpers. Each
 * object creates two RtMidi clients on first use through makeClient: one that opens a port, and a
 * probe used only for listing. A wanted port name is matched exactly first, then with the trailing
 * ALSA client:port numbers ignored. The console's own ports are never listed or opened. RtMidi
 * faults end up in the object's error_ string, either through the error callback or from a caught
 * RtMidiError.
 */
#include "midi/RtMidiPorts.h"

#include <RtMidi.h>

#include <QRegularExpression>

namespace lumi {

namespace {

// UNSPECIFIED for Any is never used to make a client: makeClient replaces it with ALSA, then JACK.
RtMidi::Api rtApi(MidiLayer api)
{
    switch (api) {
    case MidiLayer::Alsa:
        return RtMidi::LINUX_ALSA;
    case MidiLayer::Jack:
        return RtMidi::UNIX_JACK;
    case MidiLayer::Any:
        break;
    }
    return RtMidi::UNSPECIFIED;
}

// RtMidi reports faults by throwing unless an error callback is set; the console's MIDI
// never throws past this file. Warnings (a JACK server that is not running) are kept too.
void quietErrors(RtMidi& midi, QString* lastError)
{
    // The captureless lambda converts to RtMidi's plain function pointer, and lastError comes back
    // to it as the user data. That pointer must outlive the client, which holds for the member
    // error_ each object passes in.
    midi.setErrorCallback(
        [](RtMidiError::Type, const std::string& text, void* error) {
            *static_cast<QString*>(error) = QString::fromStdString(text);
        },
        lastError);
}

// A client of the chosen layer; with no layer chosen, ALSA and then JACK. Null, with the
// reason, when none can be had (no sequencer device, no JACK server).
template <typename T>
std::unique_ptr<T> makeClient(MidiLayer api, const QString& clientName, QString* error)
{
    // For Any, ALSA is tried first and JACK second. The first client that constructs is returned;
    // when all fail, *error keeps the text of the last failure.
    std::vector<RtMidi::Api> tries{rtApi(api)};
    if (api == MidiLayer::Any)
        tries = {RtMidi::LINUX_ALSA, RtMidi::UNIX_JACK};
    for (RtMidi::Api a : tries) {
        try {
            auto client = std::make_unique<T>(a, clientName.toStdString());
            // Errors are routed before the client is returned, so each later call on it reports
            // through *error.
            quietErrors(*client, error);
            return client;
        } catch (const RtMidiError& e) {
            *error = QString::fromStdString(e.getMessage());
        }
    }
    return nullptr;
}

QStringList listPorts(RtMidi& midi, const QString& clientName)
{
    QStringList names;
    const unsigned count = midi.getPortCount();
    for (unsigned i = 0; i < count; ++i) {
        const QString name = QString::fromStdString(midi.getPortName(i));
        // Ports with an empty name are skipped along with the console's own.
        if (!name.isEmpty() && !isOwnMidiPort(name, clientName))
            names << name;
    }
    return names;
}

int indexOf(RtMidi& midi, const QString& wanted, const QString& clientName)
{
    // Pass 0 looks for the exact name and pass 1 for a name equal but for its trailing numbers, so
    // an exact match wins over a renumbered lookalike. The caller passes the client that will open
    // the port, so the index is valid for that client.
    for (int pass = 0; pass < 2; ++pass)
        for (unsigned i = 0; i < midi.getPortCount(); ++i) {
            const QString name = QString::fromStdString(midi.getPortName(i));
            if (isOwnMidiPort(name, clientName))
                continue;
            if (pass == 0 ? name == wanted : sameMidiPort(name, wanted))
                return static_cast<int>(i);
        }
    return -1;
}

} // namespace

MidiLayer midiLayerFromText(const QString& text)
{
    // Case and surrounding blanks are ignored; any other text, empty included, gives Any.
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("alsa"))
        return MidiLayer::Alsa;
    if (t == QLatin1String("jack"))
        return MidiLayer::Jack;
    return MidiLayer::Any;
}

bool sameMidiPort(const QString& listed, const QString& wanted)
{
    if (listed == wanted)
        return true;
    // Strips blanks followed by digits:digits at the very end. Example: "Keys MIDI 1 24:0" and
    // "Keys MIDI 1 28:0" both become "Keys MIDI 1" and match.
    static const QRegularExpression numbers(QStringLiteral("\\s+\\d+:\\d+$"));
    QString a = listed, b = wanted;
    a.remove(numbers);
    b.remove(numbers);
    // A name that is nothing but numbers strips to empty, so it matches only through the exact
    // comparison above.
    return !a.isEmpty() && a == b;
}

bool isOwnMidiPort(const QString& listed, const QString& clientName)
{
    if (!listed.startsWith(clientName))
        return false;
    // The client name must be followed by ':' or '-', so a port whose name merely begins with the
    // same letters is not taken for the console's.
    const QChar next = listed.size() > clientName.size() ? listed.at(clientName.size()) : QChar();
    return next == QLatin1Char(':') || next == QLatin1Char('-'); // JACK renames a second client "name-01"
}

// ---- input ----

RtMidiInput::RtMidiInput(MidiLayer api, QString clientName) : api_(api), clientName_(std::move(clientName)) {}

RtMidiInput::~RtMidiInput() { close(); }

// Each client is made on first use and tried again on every call while it is missing; listing and
// opening both need both clients.
bool RtMidiInput::ensure()
{
    if (!in_)
        in_ = makeClient<RtMidiIn>(api_, clientName_, &error_);
    if (!probe_)
        probe_ = makeClient<RtMidiIn>(api_, clientName_, &error_);
    return in_ && probe_;
}

QStringList RtMidiInput::ports()
{
    if (!ensure())
        return {};
    return listPorts(*probe_, clientName_);
}

void RtMidiInput::callback(double, std::vector<unsigned char>* message, void* self)
{
    auto* me = static_cast<RtMidiInput*>(self);
    // Holding the lock here makes close() wait for a handler call in progress before it clears
    // handler_. Empty messages are not passed on.
    std::lock_guard lock(me->mutex_);
    if (me->handler_ && message && !message->empty())
        me->handler_(message->data(), message->size());
}

bool RtMidiInput::open(const QString& name, Handler handler)
{
    close();
    if (!ensure())
        return false;
    error_.clear();
    const int index = indexOf(*in_, name, clientName_);
    if (index < 0) {
        error_ = QStringLiteral("MIDI input \"%1\" is not connected").arg(name);
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        // The handler is installed before the port opens, so a message that arrives as soon as the
        // port is open finds it in place.
        handler_ = std::move(handler);
    }
    try {
        in_->ignoreTypes(true, true, true); // no system exclusive, clock or active sensing
        in_->setCallback(&RtMidiInput::callback, this);
        in_->openPort(static_cast<unsigned>(index), "in");
    } catch (const RtMidiError& e) {
        error_ = QString::fromStdString(e.getMessage());
    }
    // RtMidi may report an open failure through the error callback instead of throwing, so the
    // port's own state decides success.
    open_ = in_->isPortOpen();
    if (!open_) {
        if (error_.isEmpty())
            error_ = QStringLiteral("MIDI input \"%1\" cannot be opened").arg(name);
        std::lock_guard lock(mutex_);
        handler_ = nullptr;
    }
    return open_;
}

void RtMidiInput::close()
{
    {
        // The handler is cleared under the lock before the port is closed, so no handler call runs
        // once close() returns.
        std::lock_guard lock(mutex_);
        handler_ = nullptr;
    }
    if (in_ && open_) {
        try {
            in_->closePort();
            in_->cancelCallback();
        } catch (const RtMidiError&) {
        }
    }
    // Faults while closing are ignored, and the object counts as closed either way.
    open_ = false;
}

bool RtMidiInput::isOpen() const { return open_; }

// ---- output ----

RtMidiOutput::RtMidiOutput(MidiLayer api, QString clientName) : api_(api), clientName_(std::move(clientName)) {}

RtMidiOutput::~RtMidiOutput() { close(); }

bool RtMidiOutput::ensure()
{
    if (!out_)
        out_ = makeClient<RtMidiOut>(api_, clientName_, &error_);
    if (!probe_)
        probe_ = makeClient<RtMidiOut>(api_, clientName_, &error_);
    return out_ && probe_;
}

QStringList RtMidiOutput::ports()
{
    if (!ensure())
        return {};
    return listPorts(*probe_, clientName_);
}

bool RtMidiOutput::open(const QString& name)
{
    close();
    if (!ensure())
        return false;
    error_.clear();
    const int index = indexOf(*out_, name, clientName_);
    if (index < 0) {
        error_ = QStringLiteral("MIDI output \"%1\" is not connected").arg(name);
        return false;
    }
    try {
        out_->openPort(static_cast<unsigned>(index), "out");
    } catch (const RtMidiError& e) {
        error_ = QString::fromStdString(e.getMessage());
    }
    open_ = out_->isPortOpen();
    if (!open_ && error_.isEmpty())
        error_ = QStringLiteral("MIDI output \"%1\" cannot be opened").arg(name);
    return open_;
}

void RtMidiOutput::close()
{
    if (out_ && open_) {
        try {
            out_->closePort();
        } catch (const RtMidiError&) {
        }
    }
    open_ = false;
}

bool RtMidiOutput::send(const MidiBytes& message)
{
    if (!open_ || message.empty())
        return false;
    // Cleared first because a fault may arrive either as an exception or through the error
    // callback, and both set error_; success is an error_ that stays empty.
    error_.clear();
    try {
        out_->sendMessage(&message);
    } catch (const RtMidiError& e) {
        error_ = QString::fromStdString(e.getMessage());
    }
    return error_.isEmpty();
}

} // namespace lumi
