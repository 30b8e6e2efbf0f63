#include "midi/MidiControl.h"

#include "platform/Dialogs.h"
#include "platform/SettingsStore.h"
#include "show/SubmasterPanel.h"
#include "state/Console.h"
#include "state/Playback.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lumi {

namespace {

const QString kSection = QStringLiteral("Startup");

int scale(int value, int fromLow, int fromHigh, int toMax)
{
    const double t = double(value - fromLow) / double(fromHigh - fromLow);
    return static_cast<int>(std::lround(std::clamp(t, 0.0, 1.0) * toMax));
}

} // namespace

MidiSettings readMidiSettings(const SettingsStore& store)
{
    MidiSettings s;
    s.input = store.read(kAppTitle, kSection, QStringLiteral("MidiInput"), QString());
    s.output = store.read(kAppTitle, kSection, QStringLiteral("MidiOutput"), QString());
    s.api = store.read(kAppTitle, kSection, QStringLiteral("MidiApi"), QString()).trimmed();
    return s;
}

bool decodeMidi(const unsigned char* data, std::size_t size, MidiEvent* out)
{
    if (size < 3 || (data[1] & 0x80) || (data[2] & 0x80))
        return false;
    const unsigned char kind = data[0] & 0xF0;
    out->channel = static_cast<unsigned char>((data[0] & 0x0F) + 1);
    out->number = data[1];
    out->value = data[2];
    out->lowest = out->highest = data[2];
    switch (kind) {
    case 0xB0:
        out->type = MidiEvent::Cc;
        return true;
    case 0x90:
        out->type = data[2] ? MidiEvent::NoteOn : MidiEvent::NoteOff; // velocity 0 is a release
        return true;
    case 0x80:
        out->type = MidiEvent::NoteOff;
        return true;
    default:
        return false;
    }
}

MidiControl::MidiControl(Console& console, Playback& playback, SubmasterPanel& submasters, Dialogs& dialogs,
                         std::unique_ptr<MidiInput> input, std::unique_ptr<MidiOutput> output, SettingsStore* settings,
                         QString mappingPath, QObject* parent)
    : QObject(parent), console_(console), playback_(playback), submasters_(submasters), dialogs_(dialogs),
      input_(std::move(input)), output_(std::move(output)), settings_(settings), mappingPath_(std::move(mappingPath))
{
    std::memset(ccAt_, -1, sizeof ccAt_);
    pollTimer_.setInterval(kPollMs);
    connect(&pollTimer_, &QTimer::timeout, this, &MidiControl::poll);
    batchTimer_.setSingleShot(true);
    connect(&batchTimer_, &QTimer::timeout, this, &MidiControl::drain);

    // Levels that change on the console: feedback to the faders, and a touch while learning.
    connect(&console_, &Console::sliderChanged, this, [this](int k, int) {
        const int n = console_.numChannels();
        const MidiTarget t = k < n ? MidiTarget::FaderA : MidiTarget::FaderB;
        const int index = (k < n ? k : k - n) + 1;
        learnConsole(t, index);
        levelChanged(t, index);
    });
    connect(&console_, &Console::submasterLevelChanged, this, [this](int s, int) {
        const int strip = s - submasters_.pageOffset();
        if (strip >= 0 && strip < strips()) // a flash held on the strip is the flash button
            learnConsole(submasters_.flashHeld(s) ? MidiTarget::Flash : MidiTarget::Submaster, strip + 1);
        levelChanged(MidiTarget::Submaster, s);
        refreshLeds(); // flashes
    });
    connect(&console_, &Console::grandMasterChanged, this, [this](int) {
        learnConsole(MidiTarget::GrandMaster, 0);
        levelChanged(MidiTarget::GrandMaster, 0);
    });
    connect(&console_, &Console::blackoutChanged, this, [this](bool) {
        learnConsole(MidiTarget::Blackout, 0);
        refreshLeds();
    });
    connect(&console_, &Console::deskReset, this, [this] { sendAll(); });
    connect(&console_, &Console::submastersChanged, this, [this] { sendAll(); });
    connect(&console_, &Console::crossfaderChanged, this, [this](int) { refreshLeds(); });
    connect(&playback_, &Playback::changed, this, [this] { refreshLeds(); });
    connect(&submasters_, &SubmasterPanel::pageChanged, this, [this](int offset) {
        learnConsole(MidiTarget::Page, offset / strips() + 1);
        // Every strip now shows another submaster: the faders lose their pick-up, and motor
        // faders go to the new levels.
        for (std::size_t i = 0; i < mappings_.size(); ++i)
            if (mappings_[i].target == MidiTarget::Submaster) {
                state_[i].pickedUp = false;
                sendLevel(static_cast<int>(i));
            }
        refreshLeds();
        emit pickUpChanged();
    });
}

MidiControl::~MidiControl()
{
    input_->close();
    output_->close();
}

int MidiControl::strips() const
{
    const int n = stripsPerPage ? stripsPerPage() : 8;
    return std::max(1, n);
}

void MidiControl::start()
{
    const MidiMapFile file = readMidiMappings(mappingPath_);
    setMappings(file.mappings);
    if (!file.error.isEmpty())
        dialogs_.message(QStringLiteral("The MIDI mappings in %1 cannot be read: %2").arg(mappingPath_, file.error));
    else if (!file.problems.isEmpty())
        dialogs_.message(QStringLiteral("Some MIDI mappings in %1 were skipped:\n%2")
                             .arg(mappingPath_, file.problems.mid(0, 20).join(QLatin1Char('\n'))));
    if (settings_) {
        const MidiSettings s = readMidiSettings(*settings_);
        inputName_ = s.input;
        outputName_ = s.output;
    }
    openInput();
    openOutput();
    pollTimer_.start();
}

void MidiControl::stop()
{
    pollTimer_.stop();
    input_->close();
    output_->close();
}

void MidiControl::setPorts(const QString& input, const QString& output)
{
    inputName_ = input;
    outputName_ = output;
    if (settings_) {
        settings_->write(kAppTitle, kSection, QStringLiteral("MidiInput"), input);
        settings_->write(kAppTitle, kSection, QStringLiteral("MidiOutput"), output);
    }
    input_->close();
    output_->close();
    openInput();
    openOutput();
    pollTimer_.start();
    emit portsChanged();
}

void MidiControl::openInput()
{
    if (inputName_.isEmpty())
        return;
    input_->open(inputName_, [this](const unsigned char* d, std::size_t n) { receive(d, n); });
}

void MidiControl::openOutput()
{
    if (outputName_.isEmpty())
        return;
    if (output_->open(outputName_))
        sendAll(); // a controller that comes (back) gets the whole state
}

void MidiControl::poll()
{
    bool changed = false;
    auto present = [](const QStringList& list, const QString& name) {
        return std::any_of(list.begin(), list.end(), [&](const QString& p) { return sameMidiPort(p, name); });
    };
    if (!inputName_.isEmpty()) {
        const bool there = present(input_->ports(), inputName_);
        if (input_->isOpen() && !there) {
            input_->close();
            // The faders' positions are unknown until they move again.
            for (State& s : state_)
                s.known = s.pickedUp = false;
            changed = true;
        } else if (!input_->isOpen() && there) {
            openInput();
            changed = true;
        }
    }
    if (!outputName_.isEmpty()) {
        const bool there = present(output_->ports(), outputName_);
        if (output_->isOpen() && !there) {
            output_->close();
            changed = true;
        } else if (!output_->isOpen() && there) {
            openOutput();
            changed = true;
        }
    }
    if (changed) {
        emit portsChanged();
        emit pickUpChanged();
    }
}

// ---- input: the MIDI layer's thread ----

void MidiControl::receive(const unsigned char* data, std::size_t size)
{
    MidiEvent e;
    if (!decodeMidi(data, size, &e))
        return;
    ++received_;
    std::lock_guard lock(mutex_);
    int& at = ccAt_[e.channel - 1][e.number];
    if (e.type == MidiEvent::Cc && at >= 0) {
        MidiEvent& q = queue_[at];
        q.value = e.value; // the latest value wins
        q.lowest = std::min(q.lowest, e.value);
        q.highest = std::max(q.highest, e.value);
        return;
    }
    if (static_cast<int>(queue_.size()) >= kMaxQueued) {
        ++dropped_;
        return;
    }
    if (e.type == MidiEvent::Cc)
        at = static_cast<int>(queue_.size());
    queue_.push_back(e);
    const int size2 = static_cast<int>(queue_.size());
    if (size2 > largestQueue_)
        largestQueue_ = size2;
    if (!posted_) {
        posted_ = true;
        QMetaObject::invokeMethod(this, &MidiControl::drain, Qt::QueuedConnection);
    }
}

// ---- the console's thread ----

void MidiControl::drain()
{
    if (busy_)
        return; // a message is running other events; the batch after it picks this up
    if (sinceDrain_.isValid() && sinceDrain_.elapsed() < kBatchMs) {
        // Soon after the last batch: wait for the rest of the sweep (still "posted").
        if (!batchTimer_.isActive())
            batchTimer_.start(static_cast<int>(kBatchMs - sinceDrain_.elapsed()));
        return;
    }
    sinceDrain_.restart();
    std::vector<MidiEvent> batch;
    {
        std::lock_guard lock(mutex_);
        posted_ = false;
        batch.swap(queue_);
        std::memset(ccAt_, -1, sizeof ccAt_);
    }
    busy_ = true;
    console_.holdMixes(); // the whole batch in one mix
    for (const MidiEvent& e : batch) {
        handle(e);
        ++executed_;
    }
    console_.releaseMixes();
    busy_ = false;
    {
        std::lock_guard lock(mutex_);
        if (!queue_.empty() && !posted_) {
            posted_ = true;
            QMetaObject::invokeMethod(this, &MidiControl::drain, Qt::QueuedConnection);
        }
    }
    refreshLeds();
    emit batchDone();
}

void MidiControl::handle(const MidiEvent& e)
{
    if (learn_ == Learn::WaitingForHardware) {
        learnFrom(e);
        return;
    }
    const int ch = e.channel;
    if (e.type == MidiEvent::Cc && e.number >= 32 && e.number < 64) {
        // The fine half of a 14-bit pair: a 7-bit mapping of its coarse half becomes 14-bit
        // (the controller sends pairs), unless the fine control is mapped on its own.
        const int coarse = e.number - 32;
        bool ownMapping = false;
        for (const MidiMapping& m : mappings_)
            if (m.kind == MidiKind::Cc && m.channel == ch && m.number == e.number)
                ownMapping = true;
        if (!ownMapping) {
            bool upgraded = false;
            for (MidiMapping& m : mappings_)
                if (m.kind == MidiKind::Cc && m.channel == ch && m.number == coarse && m.continuous()) {
                    m.kind = MidiKind::Cc14;
                    m.low = m.low << 7;
                    m.high = (m.high << 7) | (m.high ? 127 : 0);
                    upgraded = true;
                }
            if (upgraded) {
                save();
                emit mappingsChanged();
            }
            const int value = (msb_[ch - 1][coarse] << 7) | e.value;
            for (std::size_t i = 0; i < mappings_.size(); ++i) {
                const MidiMapping& m = mappings_[i];
                if (m.kind == MidiKind::Cc14 && m.channel == ch && m.number == coarse)
                    apply(static_cast<int>(i), value, false);
            }
            return;
        }
    }
    if (e.type == MidiEvent::Cc && e.number < 32)
        msb_[ch - 1][e.number] = e.value;
    for (std::size_t i = 0; i < mappings_.size(); ++i) {
        const MidiMapping& m = mappings_[i];
        if (m.channel != ch || m.number != e.number)
            continue;
        if (e.type == MidiEvent::Cc && m.kind == MidiKind::Cc) {
            const bool pressed = e.value > (m.low + m.high) / 2;
            apply(static_cast<int>(i), e.value, pressed, e.lowest, e.highest);
        } else if (e.type != MidiEvent::Cc && m.kind == MidiKind::Note) {
            apply(static_cast<int>(i), e.value, e.type == MidiEvent::NoteOn);
        }
    }
}

void MidiControl::apply(int i, int value, bool pressed, int lowest, int highest)
{
    if (mappings_[i].continuous())
        applyLevel(i, value, lowest < 0 ? value : lowest, highest < 0 ? value : highest);
    else
        press(i, pressed);
}

void MidiControl::applyLevel(int i, int value, int lowest, int highest)
{
    const MidiMapping m = mappings_[i];
    int current = 0, max = 0;
    if (!level(m, &current, &max))
        return;
    const int wanted = scale(value, m.low, m.high, max);
    State& st = state_[i];
    if (!st.pickedUp) {
        // One step of the control's travel, in the target's units.
        const int tolerance = std::max(1, static_cast<int>(std::ceil(double(max) / std::abs(m.high - m.low))));
        const bool near = std::abs(wanted - current) <= tolerance;
        const int a = scale(lowest, m.low, m.high, max), b = scale(highest, m.low, m.high, max);
        const bool passed = (st.known && (st.hardware - current) * (wanted - current) <= 0)
                         || (std::min(a, b) <= current && current <= std::max(a, b));
        st.known = true;
        st.hardware = wanted;
        if (!near && !passed) {
            emit pickUpChanged();
            return;
        }
        st.pickedUp = true;
        emit pickUpChanged();
    }
    st.hardware = wanted;
    applying_ = i;
    setLevel(m, wanted);
    applying_ = -1;
}

void MidiControl::press(int i, bool pressed)
{
    const MidiMapping m = mappings_[i];
    applying_ = i;
    switch (m.target) {
    case MidiTarget::Go:
        if (pressed)
            playback_.cmdGo_Click();
        break;
    case MidiTarget::Back:
        if (pressed)
            playback_.cmdBack_Click();
        break;
    case MidiTarget::Cut:
        if (pressed)
            playback_.cmdCut_Click();
        break;
    case MidiTarget::SceneA:
        if (pressed)
            playback_.cmdSceneA_Click();
        break;
    case MidiTarget::SceneB:
        if (pressed)
            playback_.cmdSceneB_Click();
        break;
    case MidiTarget::Page:
        if (pressed) {
            const int offset = (m.index - 1) * strips();
            if (offset < console_.state().numSubmasters)
                submasters_.setPageOffset(offset);
        }
        break;
    case MidiTarget::Blackout: {
        const bool on = console_.state().blackout != kFalse;
        if (m.toggle ? pressed : pressed != on)
            playback_.cmdBlackout_Click();
        break;
    }
    case MidiTarget::Flash: {
        const int strip = m.index - 1;
        const int sub = submasters_.submasterOf(strip);
        if (sub >= console_.state().numSubmasters)
            break;
        if (m.toggle) {
            if (!pressed)
                break;
            if (submasters_.flashHeld(sub))
                submasters_.flashUp(strip);
            else
                submasters_.flashDown(strip);
        } else if (pressed) {
            submasters_.flashDown(strip);
        } else {
            submasters_.flashUp(strip);
        }
        break;
    }
    default:
        break;
    }
    applying_ = -1;
}

int MidiControl::submasterOf(const MidiMapping& m) const { return submasters_.pageOffset() + m.index - 1; }

bool MidiControl::level(const MidiMapping& m, int* value, int* max) const
{
    const ConsoleState& s = console_.state();
    switch (m.target) {
    case MidiTarget::FaderA:
    case MidiTarget::FaderB: {
        if (m.index > s.numChannels)
            return false;
        const int k = (m.target == MidiTarget::FaderA ? 0 : s.numChannels) + m.index - 1;
        *value = 100 - console_.slider(k);
        *max = 100;
        return true;
    }
    case MidiTarget::Submaster: {
        const int sub = submasterOf(m);
        if (sub < 0 || sub >= s.numSubmasters || sub >= kSubmasterSlots)
            return false;
        *value = s.submasters[sub].level;
        *max = 255;
        return true;
    }
    case MidiTarget::GrandMaster:
        *value = 255 - s.grandMaster;
        *max = 255;
        return true;
    default:
        return false;
    }
}

bool MidiControl::setLevel(const MidiMapping& m, int value)
{
    const ConsoleState& s = console_.state();
    switch (m.target) {
    case MidiTarget::FaderA:
    case MidiTarget::FaderB:
        console_.setSlider((m.target == MidiTarget::FaderA ? 0 : s.numChannels) + m.index - 1, 100 - value);
        return true;
    case MidiTarget::Submaster:
        submasters_.faderMoved(m.index - 1, 255 - value);
        return true;
    case MidiTarget::GrandMaster:
        console_.operatorMovedGrandMaster(255 - value);
        return true;
    default:
        return false;
    }
}

bool MidiControl::ledState(const MidiMapping& m) const
{
    const ConsoleState& s = console_.state();
    switch (m.target) {
    case MidiTarget::Go:
        return s.fadeState != 0; // lit while a fade runs
    case MidiTarget::Blackout:
        return s.blackout != kFalse;
    case MidiTarget::Flash:
        return submasters_.flashHeld(submasterOf(m));
    case MidiTarget::Page:
        return submasters_.pageOffset() == (m.index - 1) * strips();
    case MidiTarget::SceneA:
        return blindScene(s.xfader) == SceneBank::B; // Scene A is live
    case MidiTarget::SceneB:
        return blindScene(s.xfader) == SceneBank::A;
    default:
        return false;
    }
}

// ---- feedback ----

void MidiControl::levelChanged(MidiTarget target, int index)
{
    for (std::size_t i = 0; i < mappings_.size(); ++i) {
        const MidiMapping& m = mappings_[i];
        if (m.target != target)
            continue;
        if (target == MidiTarget::Submaster && submasterOf(m) != index)
            continue;
        if ((target == MidiTarget::FaderA || target == MidiTarget::FaderB) && m.index != index)
            continue;
        if (static_cast<int>(i) == applying_)
            continue; // the control that moved it already stands there
        if (state_[i].pickedUp) {
            state_[i].pickedUp = false; // the console moved away from the hardware
            emit pickUpChanged();
        }
        sendLevel(static_cast<int>(i));
    }
}

void MidiControl::sendLevel(int i)
{
    const MidiMapping& m = mappings_[i];
    int value = 0, max = 0;
    if (!output_->isOpen() || !level(m, &value, &max))
        return;
    const int v = m.low + static_cast<int>(std::lround(double(m.high - m.low) * value / max));
    const auto status = static_cast<unsigned char>(0xB0 | (m.channel - 1));
    if (m.kind == MidiKind::Cc14) {
        send({status, static_cast<unsigned char>(m.number), static_cast<unsigned char>((v >> 7) & 0x7F)});
        send({status, static_cast<unsigned char>(m.number + 32), static_cast<unsigned char>(v & 0x7F)});
    } else {
        send({status, static_cast<unsigned char>(m.number), static_cast<unsigned char>(v & 0x7F)});
    }
}

void MidiControl::refreshLeds(bool all)
{
    if (!output_->isOpen())
        return;
    for (std::size_t i = 0; i < mappings_.size(); ++i) {
        const MidiMapping& m = mappings_[i];
        if (m.continuous() || m.target == MidiTarget::Back || m.target == MidiTarget::Cut)
            continue;
        const int on = ledState(m) ? 1 : 0;
        if (!all && state_[i].sentLed == on)
            continue;
        state_[i].sentLed = on;
        const auto ch = static_cast<unsigned char>(m.channel - 1);
        const auto n = static_cast<unsigned char>(m.number);
        if (m.kind == MidiKind::Note)
            send(on ? MidiBytes{static_cast<unsigned char>(0x90 | ch), n, 127} : MidiBytes{static_cast<unsigned char>(0x80 | ch), n, 0});
        else
            send({static_cast<unsigned char>(0xB0 | ch), n, static_cast<unsigned char>((on ? m.high : m.low) & 0x7F)});
    }
}

void MidiControl::sendAll()
{
    if (!output_->isOpen())
        return;
    for (std::size_t i = 0; i < mappings_.size(); ++i)
        if (mappings_[i].continuous())
            sendLevel(static_cast<int>(i));
    refreshLeds(true);
}

void MidiControl::send(const MidiBytes& m)
{
    if (output_->send(m))
        ++feedbackSent_;
}

// ---- mappings and learn ----

void MidiControl::setMappings(std::vector<MidiMapping> mappings)
{
    mappings_ = std::move(mappings);
    state_.assign(mappings_.size(), State{});
    emit mappingsChanged();
}

void MidiControl::addMapping(const MidiMapping& m)
{
    // A hardware control does one thing: what it did before is replaced.
    for (std::size_t i = mappings_.size(); i-- > 0;)
        if (mappings_[i].sameControl(m)) {
            mappings_.erase(mappings_.begin() + static_cast<std::ptrdiff_t>(i));
            state_.erase(state_.begin() + static_cast<std::ptrdiff_t>(i));
        }
    mappings_.push_back(m);
    state_.push_back(State{});
    save();
    emit mappingsChanged();
    if (m.continuous())
        sendLevel(static_cast<int>(mappings_.size()) - 1);
    else
        refreshLeds(true);
}

void MidiControl::removeMapping(int i)
{
    if (i < 0 || i >= static_cast<int>(mappings_.size()))
        return;
    mappings_.erase(mappings_.begin() + i);
    state_.erase(state_.begin() + i);
    save();
    emit mappingsChanged();
}

MidiControl::PickUp MidiControl::pickUp(int i) const
{
    PickUp p;
    if (i < 0 || i >= static_cast<int>(mappings_.size()) || !mappings_[i].continuous())
        return p;
    level(mappings_[i], &p.console, &p.max);
    p.known = state_[i].known;
    p.pickedUp = state_[i].pickedUp;
    p.hardware = state_[i].hardware;
    return p;
}

void MidiControl::save()
{
    QString error;
    if (!writeMidiMappings(mappingPath_, mappings_, &error))
        dialogs_.message(QStringLiteral("The MIDI mappings cannot be saved to %1: %2").arg(mappingPath_, error));
}

void MidiControl::startLearn()
{
    learn_ = Learn::WaitingForConsole;
    learnt_.clear();
    emit learnChanged();
}

void MidiControl::cancelLearn()
{
    learn_ = Learn::Off;
    emit learnChanged();
}

void MidiControl::touch(MidiTarget target, int index)
{
    if (learn_ == Learn::Off)
        return;
    learnTarget_ = target;
    learnIndex_ = index;
    learn_ = Learn::WaitingForHardware;
    emit learnChanged();
}

void MidiControl::learnConsole(MidiTarget target, int index)
{
    if (applying_ >= 0)
        return; // a change the MIDI input made is no touch
    touch(target, index);
}

void MidiControl::learnFrom(const MidiEvent& e)
{
    if (e.type == MidiEvent::NoteOff)
        return;
    const bool continuous = isContinuousTarget(learnTarget_);
    if (continuous && e.type != MidiEvent::Cc)
        return; // a fader needs a fader or a knob
    MidiMapping m;
    m.target = learnTarget_;
    m.index = learnIndex_;
    m.channel = e.channel;
    m.number = e.number;
    m.kind = e.type == MidiEvent::Cc ? MidiKind::Cc : MidiKind::Note;
    m.low = 0;
    m.high = 127;
    m.toggle = m.target == MidiTarget::Blackout;
    if (e.type == MidiEvent::Cc && e.number >= 32 && e.number < 64) {
        // The fine half of a pair arriving first is not the control itself.
        for (const MidiMapping& other : mappings_)
            if (other.kind == MidiKind::Cc14 && other.channel == e.channel && other.number == e.number - 32)
                return;
    }
    if (e.type == MidiEvent::Cc && e.number < 32)
        msb_[e.channel - 1][e.number] = e.value;
    learn_ = Learn::Off;
    learnt_ = describeMidiTarget(m.target, m.index) + QStringLiteral(" <- ") + describeMidiMessage(m);
    addMapping(m);
    if (continuous) {
        // The fader's place is now known; it picks up when it reaches the console's level.
        State& st = state_.back();
        int current = 0, max = 0;
        if (level(m, &current, &max)) {
            st.known = true;
            st.hardware = scale(e.value, m.low, m.high, max);
        }
        emit pickUpChanged();
    }
    emit learnChanged();
}

QString MidiControl::learnText() const
{
    switch (learn_) {
    case Learn::WaitingForConsole:
        return QStringLiteral("Touch a control on the console");
    case Learn::WaitingForHardware:
        return QStringLiteral("Move or press the hardware control for %1").arg(describeMidiTarget(learnTarget_, learnIndex_));
    case Learn::Off:
        break;
    }
    return learnt_.isEmpty() ? QString() : QStringLiteral("Mapped: %1").arg(learnt_);
}

} // namespace lumi
