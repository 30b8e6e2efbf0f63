#pragma once
// A long run of a 512-fader console on the DMX USB Pro stand-in: fades of the run console,
// cue loads into either scene, fader and grand master moves, and now and then a widget that
// stops reading for a while. Every mix the console makes is remembered (by a hash of its 512
// levels); every message the widget gets is checked: whole, a frame, and carrying the levels
// of a mix the console made. The test suite runs it for a few seconds, the soak tool
// (bench/soak) for as long as it is told.

#include "FakeWidget.h"

#include "devices/FakeFtdiDriver.h"
#include "devices/QtSerialPortControl.h"
#include "devices/USBDMXPro.h"
#include "mixer/DmxOutput.h"
#include "mixer/OutputDispatch.h"
#include "platform/Clock.h"
#include "platform/ScriptedDialogs.h"
#include "show/CueStore.h"
#include "state/Console.h"
#include "state/Playback.h"
#include "state/RunTexts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace lumi::test {

struct ProSoakResult {
    double seconds = 0;
    quint64 mixes = 0;
    quint64 framesWritten = 0;   // by the link
    quint64 framesReceived = 0;  // whole frames the widget got
    quint64 foreignFrames = 0;   // frames whose levels no mix made
    quint64 otherMessages = 0;   // anything but a frame after the start
    quint64 reconnects = 0;      // announcements after the start, or the port dropped
    int brokenMessages = 0;      // bytes outside a whole message at the widget
    int gos = 0;
    int cueLoads = 0;
    int faderMoves = 0;
    int stalls = 0;
    bool endsOnTheCurrentLevels = false;

    bool clean() const
    {
        return framesReceived > 0 && foreignFrames == 0 && otherMessages == 0 && reconnects == 0 &&
               brokenMessages == 0 && endsOnTheCurrentLevels;
    }
};

class ProSoak {
public:
    static constexpr int kChannels = 512;
    static constexpr int kCues = 12;

    explicit ProSoak(bool stalls = true, unsigned seed = 22) : stalls_(stalls), random_(seed)
    {
        ConsoleState& s = console_.state();
        s.numChannels = kChannels;
        for (int k = 1; k <= kDmxSlots; ++k)
            s.softPatch[k - 1] = static_cast<int16_t>(k);
        console_.resetDesk();
        cues_ = std::make_unique<CueStore>(console_, texts_, dialogs_);
        play_ = std::make_unique<Playback>(console_, *cues_, texts_, dialogs_, clock_);

        auto port = std::make_unique<QtSerialPortControl>([this](int) { return widget_.path(); });
        serial_ = port.get();
        // A pseudo-terminal's driver keeps no count of what it holds for the far end; the
        // stand-in counts it as a USB serial driver does.
        serial_->setOutputQueue([this](qintptr) { return serial_->bytesHandedToSystem() - widget_.bytesTaken(); });
        QObject::connect(serial_, &QtSerialPortControl::closedOnError, [this] { ++drops_; });
        dispatch_ = std::make_unique<OutputDispatch>(console_, dialogs_, std::make_unique<FakeFtdiDriver>(),
                                                     std::move(port));
        recorder_.inner = dispatch_.get();
        recorder_.soak = this;
        console_.setOutput(&recorder_);

        // Cues that differ on every fader, with fade times of 0.5 to 3 s.
        for (int cue = 1; cue <= kCues; ++cue) {
            for (int i = 0; i < kChannels; ++i)
                s.sliderChan[i] = static_cast<int16_t>((i * (cue + 3) * 7 + cue * 13) % 101);
            cues_->recordCue("A", QString::number(cue), QString::number(0.5 + (cue % 6) * 0.5), "Soak");
        }
        widget_.setMessageHandler([this](const FakeWidget::Message& m) { take(m); }, false);
        s.deviceType = "DMXUSBpro";
        dispatch_->openDmxDevice();
    }
    ~ProSoak()
    {
        widget_.setMessageHandler(nullptr);
        console_.setOutput(nullptr);
    }
    ProSoak(const ProSoak&) = delete;
    ProSoak& operator=(const ProSoak&) = delete;

    bool ok() const { return widget_.ok(); }

    // Runs the show for `seconds` and checks everything the widget got. `progress` (when
    // given) hears the running numbers every 10 s.
    ProSoakResult run(int seconds, const std::function<void(const ProSoakResult&)>& progress = {})
    {
        // The link says connected once its announcement has gone through; the run starts then.
        waitUntil([this] { return dispatch_->pro().isConfirmed(); }, 5000);
        {
            std::lock_guard lock(mutex_);
            started_ = true;
        }
        const quint64 mixesBefore = console_.mixCount();
        const quint64 writtenBefore = dispatch_->pro().framesWritten();

        QElapsedTimer clock;
        clock.start();
        QEventLoop loop;
        QTimer end;
        end.setSingleShot(true);
        QObject::connect(&end, &QTimer::timeout, &loop, &QEventLoop::quit);
        end.start(seconds * 1000);

        // The operator: Go now and then, cue loads into either scene, faders, the grand master.
        QTimer go;
        QObject::connect(&go, &QTimer::timeout, [&] {
            if (!play_->fading()) {
                texts_.set(RunTexts::Rate, QString::number(between(5, 30) / 10.0));
                play_->cmdGo_Click();
                ++result_.gos;
            }
            go.start(between(1000, 4000));
        });
        go.start(500);
        QTimer load;
        QObject::connect(&load, &QTimer::timeout, [&] {
            const QString cue = QString::number(between(1, kCues));
            if (between(0, 1) == 0)
                cues_->loadSceneA(cue);
            else
                cues_->loadSceneB(cue);
            ++result_.cueLoads;
            load.start(between(700, 2500));
        });
        load.start(900);
        QTimer faders;
        QObject::connect(&faders, &QTimer::timeout, [&] {
            const int n = between(1, 3);
            for (int i = 0; i < n; ++i)
                console_.setSlider(between(0, 2 * kChannels - 1), between(0, 100));
            if (between(0, 40) == 0)
                console_.setGrandMaster(between(0, 60));
            result_.faderMoves += n;
            faders.start(between(20, 120));
        });
        faders.start(50);
        // Now and then the widget stops reading for a while.
        QTimer stall;
        QObject::connect(&stall, &QTimer::timeout, [&] {
            if (paused_) {
                widget_.resume();
                paused_ = false;
                stall.start(between(8000, 20000));
            } else {
                widget_.pause();
                paused_ = true;
                ++result_.stalls;
                stall.start(between(300, 3000));
            }
        });
        if (stalls_)
            stall.start(between(3000, 8000));
        QTimer report;
        QObject::connect(&report, &QTimer::timeout, [&] {
            if (progress) {
                fill(clock, mixesBefore, writtenBefore);
                progress(result_);
            }
        });
        report.start(10000);

        loop.exec();
        go.stop();
        load.stop();
        faders.stop();
        stall.stop();
        report.stop();
        if (paused_) {
            widget_.resume();
            paused_ = false;
        }
        // The last fade may still run: it ends, then the widget gets the levels it left.
        waitUntil([this] { return !play_->fading(); }, 5000);
        waitUntil([this] { return lastReceivedIsCurrent(); }, 5000);
        fill(clock, mixesBefore, writtenBefore);
        result_.endsOnTheCurrentLevels = lastReceivedIsCurrent();
        return result_;
    }

private:
    struct RecordingOutput : DmxOutput {
        void openDmxDevice() override { inner->openDmxDevice(); }
        void closeDmxDevice() override { inner->closeDmxDevice(); }
        void sendDmx() override
        {
            soak->remember(soak->console_.state().dmxLevels.data());
            inner->sendDmx();
        }
        DmxOutput* inner = nullptr;
        ProSoak* soak = nullptr;
    };

    static uint64_t hashOf(const char* levels)
    {
        return std::hash<std::string_view>{}(std::string_view(levels, kDmxSlots));
    }
    void remember(const uint8_t* levels)
    {
        const uint64_t h = hashOf(reinterpret_cast<const char*>(levels));
        std::lock_guard lock(mutex_);
        mixes_.insert(h);
        current_ = h;
    }
    // On the widget's thread.
    void take(const FakeWidget::Message& m)
    {
        std::lock_guard lock(mutex_);
        if (m.label == 6 && m.data.size() == kDmxSlots + 1 && m.data[0] == 0) {
            const uint64_t h = hashOf(m.data.constData() + 1);
            ++received_;
            last_ = h;
            if (!mixes_.count(h))
                ++foreign_;
        } else if (started_) {
            if (m.label == 6 && m.data.size() == 1)
                ++announcements_;
            else
                ++other_;
        }
    }
    bool lastReceivedIsCurrent()
    {
        std::lock_guard lock(mutex_);
        return received_ > 0 && last_ == current_;
    }
    void fill(const QElapsedTimer& clock, quint64 mixesBefore, quint64 writtenBefore)
    {
        result_.seconds = static_cast<double>(clock.elapsed()) / 1000.0;
        result_.mixes = console_.mixCount() - mixesBefore;
        result_.framesWritten = dispatch_->pro().framesWritten() - writtenBefore;
        result_.brokenMessages = widget_.framingErrors();
        std::lock_guard lock(mutex_);
        result_.framesReceived = received_;
        result_.foreignFrames = foreign_;
        result_.otherMessages = other_;
        result_.reconnects = announcements_ + static_cast<quint64>(drops_);
    }
    int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }
    static void waitUntil(const std::function<bool()>& holds, int timeoutMs)
    {
        QElapsedTimer t;
        t.start();
        while (!holds() && t.elapsed() < timeoutMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    bool stalls_;
    std::mt19937 random_;
    FakeWidget widget_;
    Console console_;
    RunTexts texts_;
    ScriptedDialogs dialogs_;
    MonotonicClock clock_;
    std::unique_ptr<CueStore> cues_;
    std::unique_ptr<Playback> play_;
    QtSerialPortControl* serial_ = nullptr;
    std::unique_ptr<OutputDispatch> dispatch_;
    RecordingOutput recorder_;
    ProSoakResult result_;
    bool paused_ = false;
    int drops_ = 0;

    std::mutex mutex_; // the widget's thread meets the console's here
    std::unordered_set<uint64_t> mixes_;
    uint64_t current_ = 0;
    uint64_t last_ = 0;
    quint64 received_ = 0;
    quint64 foreign_ = 0;
    quint64 other_ = 0;
    quint64 announcements_ = 0;
    bool started_ = false;
};

} // namespace lumi::test
