#pragma once
// The one place where the DMX buffer meets the output hardware. The back-end is chosen by the
// exact text of the device type on every call: "OpenDMXUSB" is the Enttec Open DMX USB,
// "DMXUSBpro" the Enttec DMX USB Pro, any other text (the settings default "openDMXUSB"
// among them) no device.
//
// The refresh (DMXtimer) runs on an output thread of its own with its own 50 ms clock, so it
// keeps its rhythm whatever the console's thread is doing (a message box, a show load,
// printing). Each tick writes the Open DMX USB frame, then hands the latest frame to every
// frame sink (the network outputs). It runs while DMXtimer is enabled (the Open DMX USB was
// opened) or at least one frame sink is registered. The mixer hands each new frame over with
// a 512-byte copy; no lock is held while a device is written.

#include "devices/FtdiDriver.h"
#include "devices/OpenDmx.h"
#include "devices/OutputNotices.h"
#include "devices/SerialPortControl.h"
#include "devices/USBDMXPro.h"
#include "mixer/DmxOutput.h"
#include "mixer/FrameSink.h"

#include <QObject>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace lumi {

class Console;
class Dialogs;
class OutputDispatch;

// The refresh timer's switch: enabled by the open of the Open DMX USB, disabled only when the
// fader window goes away.
class RefreshTimer {
public:
    explicit RefreshTimer(OutputDispatch& dispatch) : dispatch_(dispatch) {}
    bool isActive() const;
    int interval() const;
    void start();
    void stop();

private:
    OutputDispatch& dispatch_;
};

class OutputDispatch : public QObject, public DmxOutput {
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 50;
    // The output thread asks for a real-time slot where the system grants one (a low
    // priority, above every ordinary thread); elsewhere it runs as an ordinary thread. For
    // the calling thread.
    static void raiseOutputPriority();

    OutputDispatch(Console& console, Dialogs& dialogs, std::unique_ptr<FtdiDriver> ftdi,
                   std::unique_ptr<SerialPortControl> serial, QObject* parent = nullptr);
    ~OutputDispatch() override;

    void openDmxDevice() override;
    void sendDmx() override;
    void closeDmxDevice() override;
    // One refresh now, on the calling thread: the Open DMX USB frame, the frame sinks, then
    // the Art-Net copy.
    void refreshTick();

    // The Art-Net node's copy of the DMX buffer, run (on the console's thread) after the
    // refresh while Art-Net is enabled. Nothing until the node is connected.
    std::function<void()> copyArtNetLevels;

    // The network outputs: every refresh hands each registered sink the DMX buffer. While a
    // sink is registered the refresh runs, with or without a USB interface. Closing the
    // device stops the sinks until the next open; removing a running sink stops it. Callable
    // from the console's thread at any time; once removeFrameSink returns, the sink is not
    // called again and may be deleted. Frames reach the sinks on the output thread; stop()
    // is called on the console's thread, never while a frame is being sent.
    void addFrameSink(FrameSink* sink);
    void removeFrameSink(FrameSink* sink);
    bool hasFrameSink(const FrameSink* sink) const;
    bool hasFrameSinks() const;

    // The fader window is unloaded: its refresh timer comes back disabled.
    void stopRefresh();
    RefreshTimer& refreshTimer() { return timer_; }
    // Tests and benchmarks drive the ticks themselves with refreshTick(): the output thread
    // then sends nothing by itself.
    void setManualRefresh(bool manual);

    // When the output thread's recent ticks were due, when it woke for them and when their
    // frame was out: how late the system let the thread run, and how long the console's own
    // part took (benchmarks, and anyone chasing a late frame).
    struct TickTiming {
        std::chrono::steady_clock::time_point due, woke, done;
    };
    static constexpr size_t kTickTimings = 1024;
    std::vector<TickTiming> recentTickTimings() const;

    OpenDmx& openDmx() { return openDmx_; }
    USBDMXPro& pro() { return pro_; }
    FtdiDriver& ftdi() { return *ftdi_; }
    SerialPortControl& serial() { return *serial_; }
    OutputNotices& notices() { return notices_; }

private:
    friend class RefreshTimer;
    void setTimerEnabled(bool on);
    bool timerEnabled() const;
    // The output side's own tick: device frame, then the sinks.
    void outputTick();
    void stopSinks();
    void run();
    bool runningLocked() const;
    void publishDevice();

    Console& console_;
    std::unique_ptr<FtdiDriver> ftdi_;
    std::unique_ptr<SerialPortControl> serial_;
    OutputNotices notices_;
    OpenDmx openDmx_;
    USBDMXPro pro_;
    RefreshTimer timer_{*this};

    // The latest frame for the sinks; held only for the copy.
    std::mutex frameMutex_;
    DmxFrame frame_{};
    // The sinks; held while they are called, so a removed sink is never called again.
    mutable std::mutex sinkMutex_;
    std::vector<FrameSink*> sinks_;
    bool sinksStopped_ = false; // the device is closed: no frames until the next open

    // What the output thread may read of the console: which device, whether Art-Net copies.
    std::atomic<bool> openDmxSelected_{false};
    std::atomic<bool> artNetWanted_{false};
    std::atomic<bool> artNetCopyPending_{false};

    // The output thread and its schedule.
    mutable std::mutex runMutex_;
    std::condition_variable wake_;
    bool timerEnabled_ = false;
    bool haveSinks_ = false;
    bool manual_ = false;
    bool quit_ = false;
    bool changed_ = false;
    std::thread thread_;

    // The last kTickTimings ticks of the output thread, oldest overwritten first.
    mutable std::mutex timingMutex_;
    std::array<TickTiming, kTickTimings> timings_{};
    size_t timingCount_ = 0;
};

} // namespace lumi
