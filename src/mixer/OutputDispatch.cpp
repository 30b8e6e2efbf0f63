/*
 * Carries the console's DMX buffer to the chosen USB interface and to the registered frame sinks,
 * on a thread of its own started in the constructor. The console's thread opens, sends and closes:
 * it publishes the device choice into atomics and leaves a copy of the buffer in frame_, which the
 * output thread picks up on each tick. runMutex_ and wake_ hold the schedule, sinkMutex_ keeps
 * sink calls apart from adds, removes and stops, and timingMutex_ guards a ring of tick timings.
 */
#include "mixer/OutputDispatch.h"

#include "state/Console.h"

#include <QThread>
#include <algorithm>
#include <chrono>

#ifdef __linux__
#include <pthread.h>
#include <sched.h>
#endif

namespace lumi {

namespace {

const QLatin1StringView kOpenDmxUsb("OpenDMXUSB");
const QLatin1StringView kDmxUsbPro("DMXUSBpro");

using SteadyClock = std::chrono::steady_clock;

} // namespace

void OutputDispatch::raiseOutputPriority()
{
#ifdef __linux__
    // SCHED_FIFO at priority 10, for the calling thread only; if the system refuses, the thread
    // keeps its ordinary scheduling.
    sched_param p{};
    p.sched_priority = 10;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &p);
#endif
}

bool RefreshTimer::isActive() const
{
    // Active whenever the output thread would tick apart from manual mode: the timer switch is on
    // or a sink is registered.
    return dispatch_.timerEnabled() || dispatch_.hasFrameSinks();
}

int RefreshTimer::interval() const
{
    return OutputDispatch::kRefreshMs;
}

void RefreshTimer::start()
{
    dispatch_.setTimerEnabled(true);
}

void RefreshTimer::stop()
{
    dispatch_.setTimerEnabled(false);
}

OutputDispatch::OutputDispatch(Console& console, Dialogs& dialogs, std::unique_ptr<FtdiDriver> ftdi,
                               std::unique_ptr<SerialPortControl> serial, QObject* parent)
    : QObject(parent),
      console_(console),
      ftdi_(std::move(ftdi)),
      serial_(std::move(serial)),
      notices_(dialogs, console),
      openDmx_(*ftdi_, dialogs, console),
      pro_(console, dialogs, *serial_)
{
    setObjectName("DMXtimer");
    openDmx_.setNotices(&notices_);
    pro_.setNotices(&notices_);
    // Started last, once every member the thread reads has been built.
    thread_ = std::thread([this] { run(); });
}

OutputDispatch::~OutputDispatch()
{
    {
        // quit_ is set under runMutex_ so the thread cannot test it and then sleep past the
        // notify; join returns before any member the thread uses is destroyed.
        std::lock_guard lock(runMutex_);
        quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void OutputDispatch::publishDevice()
{
    const ConsoleState& s = console_.state();
    // The output thread reads only these atomics, never the console's state.
    openDmxSelected_ = s.deviceType == kOpenDmxUsb;
    artNetWanted_ = s.artNetEnabled != kFalse;
}

void OutputDispatch::openDmxDevice()
{
    ConsoleState& s = console_.state();
    const bool openDmx = s.deviceType == kOpenDmxUsb;
    const bool pro = s.deviceType == kDmxUsbPro;
    publishDevice();

    // Only one interface drives the show: a switch lets the other one go, which the
    // device-type driven close cannot do once the type has changed.
    if (!openDmx && (openDmx_.isOpen() || openDmx_.isWaiting()))
        openDmx_.closeOpenDmx();
    if (!pro && s.proIsOpen != kFalse)
        pro_.closeProWidget();

    if (openDmx) {
        openDmx_.setChosenSerial(s.openDmxSerial.toStdString());
        openDmx_.openOpenDmx();
        // Only the Open DMX USB needs the periodic send from the output thread; the Pro is written
        // in sendDmx, on the caller's thread.
        setTimerEnabled(true);
    } else if (pro) {
        pro_.openProWidget();
    }
    // The buffer starts from zero on every open, and the sinks get frames again.
    s.dmxLevels.fill(0);
    std::lock_guard lock(sinkMutex_);
    sinksStopped_ = false;
}

void OutputDispatch::sendDmx()
{
    const ConsoleState& s = console_.state();
    publishDevice();
    {
        std::lock_guard lock(frameMutex_);
        // The sinks' copy is taken under frameMutex_ alone, so the mixer waits at most for a
        // 512-byte copy.
        frame_ = s.dmxLevels;
    }
    if (s.deviceType == kOpenDmxUsb)
        openDmx_.setOpenDmxFrame(s.dmxLevels);
    else if (s.deviceType == kDmxUsbPro)
        pro_.sendProDmx();
}

void OutputDispatch::closeDmxDevice()
{
    const ConsoleState& s = console_.state();
    if (s.deviceType == kOpenDmxUsb)
        openDmx_.closeOpenDmx();
    else if (s.deviceType == kDmxUsbPro)
        pro_.closeProWidget();
    // The refresh switch is left as it is; the sinks get stop() once and receive no frames until
    // openDmxDevice clears sinksStopped_.
    stopSinks();
}

void OutputDispatch::stopSinks()
{
    std::lock_guard lock(sinkMutex_);
    if (sinksStopped_)
        return;
    sinksStopped_ = true;
    for (FrameSink* sink : sinks_)
        sink->stop();
}

void OutputDispatch::outputTick()
{
    if (openDmxSelected_)
        openDmx_.sendOpenDmxFrame();
    DmxFrame frame;
    {
        std::lock_guard lock(frameMutex_);
        // frameMutex_ is released before the sinks run, so a slow sink never holds up sendDmx.
        frame = frame_;
    }
    // Held across every sendFrame, so removeFrameSink and stopSinks wait for the tick to finish.
    std::lock_guard lock(sinkMutex_);
    if (sinksStopped_)
        return;
    for (FrameSink* sink : sinks_)
        sink->sendFrame(frame);
}

void OutputDispatch::refreshTick()
{
    // thread() is the thread this object belongs to, where its queued calls run; only there does
    // publishDevice read the state.
    const bool onConsoleThread = QThread::currentThread() == thread();
    if (onConsoleThread)
        publishDevice();
    outputTick();
    if (!artNetWanted_)
        return;
    if (onConsoleThread) {
        if (console_.state().artNetEnabled != kFalse && copyArtNetLevels)
            copyArtNetLevels();
    } else if (!artNetCopyPending_.exchange(true)) {
        // The copy reads the console's buffer: it runs on the console's thread.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before the copy, so a tick arriving during it queues the next one. While
                // the console's thread is busy, exchange lets at most one copy wait: ten ticks
                // during a half-second message box queue a single copy.
                artNetCopyPending_ = false;
                if (console_.state().artNetEnabled != kFalse && copyArtNetLevels)
                    copyArtNetLevels();
            },
            Qt::QueuedConnection);
    }
}

void OutputDispatch::addFrameSink(FrameSink* sink)
{
    // A null sink is ignored, and a sink added twice stays registered once without waking the
    // thread.
    if (!sink)
        return;
    {
        std::lock_guard lock(sinkMutex_);
        if (std::find(sinks_.begin(), sinks_.end(), sink) != sinks_.end())
            return;
        sinks_.push_back(sink);
    }
    {
        std::lock_guard lock(runMutex_);
        // haveSinks_ mirrors a non-empty sinks_ under runMutex_, so the schedule reads it without
        // taking sinkMutex_.
        haveSinks_ = true;
        changed_ = true;
    }
    wake_.notify_all();
}

void OutputDispatch::removeFrameSink(FrameSink* sink)
{
    bool empty = false;
    {
        std::lock_guard lock(sinkMutex_); // waits for a tick that is calling the sinks
        const bool wasThere = std::erase(sinks_, sink) > 0;
        empty = sinks_.empty();
        // A removed sink is stopped only if it was registered and a device close has not already
        // stopped it.
        if (wasThere && !sinksStopped_)
            sink->stop();
    }
    {
        std::lock_guard lock(runMutex_);
        haveSinks_ = !empty;
        changed_ = true;
    }
    wake_.notify_all();
}

bool OutputDispatch::hasFrameSinks() const
{
    std::lock_guard lock(sinkMutex_);
    return !sinks_.empty();
}

bool OutputDispatch::hasFrameSink(const FrameSink* sink) const
{
    std::lock_guard lock(sinkMutex_);
    return std::find(sinks_.begin(), sinks_.end(), sink) != sinks_.end();
}

void OutputDispatch::stopRefresh()
{
    setTimerEnabled(false);
}

void OutputDispatch::setManualRefresh(bool manual)
{
    {
        std::lock_guard lock(runMutex_);
        manual_ = manual;
        changed_ = true;
    }
    wake_.notify_all();
}

void OutputDispatch::setTimerEnabled(bool on)
{
    {
        std::lock_guard lock(runMutex_);
        if (timerEnabled_ == on)
            return;
        timerEnabled_ = on;
        changed_ = true;
    }
    wake_.notify_all();
}

bool OutputDispatch::timerEnabled() const
{
    std::lock_guard lock(runMutex_);
    return timerEnabled_;
}

bool OutputDispatch::runningLocked() const
{
    return !manual_ && (timerEnabled_ || haveSinks_);
}

std::vector<OutputDispatch::TickTiming> OutputDispatch::recentTickTimings() const
{
    std::lock_guard lock(timingMutex_);
    std::vector<TickTiming> out;
    // Oldest first. With 1030 ticks recorded, n is 1024 and i runs 6..1029, read from slots
    // 6..1023 and then 0..5.
    const size_t n = std::min(timingCount_, kTickTimings);
    out.reserve(n);
    for (size_t i = timingCount_ - n; i < timingCount_; ++i)
        out.push_back(timings_[i % kTickTimings]);
    return out;
}

void OutputDispatch::run()
{
    raiseOutputPriority();
    const auto period = std::chrono::milliseconds(kRefreshMs);
    std::unique_lock lock(runMutex_);
    bool wasRunning = false;
    SteadyClock::time_point next{};
    while (!quit_) {
        const bool running = runningLocked();
        if (!running) {
            wasRunning = false;
            // changed_ is cleared before waiting, so only a change made after this point wakes the
            // thread.
            changed_ = false;
            wake_.wait(lock, [this] { return quit_ || changed_; });
            continue;
        }
        if (!wasRunning) {
            // Like a timer: the first tick one period after the start.
            wasRunning = true;
            next = SteadyClock::now() + period;
        }
        changed_ = false;
        // wait_until returns true only when the predicate holds (a change or quit), and then next
        // is kept, so a change while running does not shift the schedule. On timeout it falls
        // through to the tick.
        if (wake_.wait_until(lock, next, [this] { return quit_ || changed_; }))
            continue; // switched on or off, or quitting: look again
        // runMutex_ is released during the tick, so setters on the console's thread never wait on
        // a stalled device.
        lock.unlock();
        const auto woke = SteadyClock::now();
        refreshTick();
        {
            std::lock_guard timing(timingMutex_);
            timings_[timingCount_ % kTickTimings] = {next, woke, SteadyClock::now()};
            ++timingCount_;
        }
        lock.lock();
        // The schedule keeps its period; a tick that overran (a stalled device) is not made
        // up with a burst of frames.
        next += period;
        const auto now = SteadyClock::now();
        // A tick due at 0 ms that ends at 120 ms gives next 50 ms, already past, so the next tick
        // is due at 170 ms.
        if (next < now)
            next = now + period;
    }
}

} // namespace lumi
