// The rhythm of the Open DMX USB refresh while the user-interface thread is busy: over the
// recording FTDI driver and the real clock, the console's thread is blocked for 500 ms of
// every second (a modal box, a show load, printing) for 20 s, and the intervals between the
// breaks of successive frames are measured. Reports the median, the 99th percentile and the
// longest interval in milliseconds, and how many intervals were longer than 55 ms.
//
// For comparison, BM_BareClockFloor measures a thread that does nothing but wait for the same
// 50 ms schedule at the same priority: what the machine itself allows.

#include "devices/FakeFtdiDriver.h"
#include "devices/QtSerialPortControl.h"
#include "mixer/OutputDispatch.h"
#include "platform/ScriptedDialogs.h"
#include "state/Console.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#ifdef __linux__
#include <pthread.h>
#include <sched.h>
#endif

#include <algorithm>
#include <chrono>
#include <string>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace lumi;
using Clock = std::chrono::steady_clock;

constexpr int kRunMs = 20000;
constexpr int kBlockMs = 500;

void report(benchmark::State& state, std::vector<double> intervals)
{
    std::sort(intervals.begin(), intervals.end());
    const auto at = [&](double q) {
        return intervals.empty() ? 0.0 : intervals[static_cast<size_t>(q * static_cast<double>(intervals.size() - 1))];
    };
    state.counters["frames"] = static_cast<double>(intervals.size() + 1);
    state.counters["p50_ms"] = at(0.5);
    state.counters["p99_ms"] = at(0.99);
    state.counters["max_ms"] = intervals.empty() ? 0.0 : intervals.back();
    state.counters["over55ms"] =
        static_cast<double>(std::count_if(intervals.begin(), intervals.end(), [](double v) { return v > 55; }));
}

void BM_OpenDmxRefreshWhileTheConsoleIsBusy(benchmark::State& state)
{
    for (auto _ : state) {
        ScriptedDialogs dialogs;
        Console console;
        ConsoleState& s = console.state();
        s.numChannels = 16;
        for (int k = 1; k <= kDmxSlots; ++k)
            s.softPatch[k - 1] = static_cast<int16_t>(k);
        console.resetDesk();
        auto f = std::make_unique<FakeFtdiDriver>();
        FakeFtdiDriver* ftdi = f.get();
        ftdi->setKeepData(false);
        OutputDispatch dispatch(console, dialogs, std::move(f), std::make_unique<QtSerialPortControl>());
        console.setOutput(&dispatch);
        s.deviceType = "OpenDMXUSB";
        dispatch.openDmxDevice();
        ftdi->clearCalls();

        // Each second: half of it blocked (with a fader move now and then), half of it free.
        QElapsedTimer run;
        run.start();
        int step = 0;
        while (run.elapsed() < kRunMs) {
            const auto blockUntil = Clock::now() + std::chrono::milliseconds(kBlockMs);
            while (Clock::now() < blockUntil) {
                console.setSlider(step % 16, step % 101);
                ++step;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            QElapsedTimer free;
            free.start();
            while (free.elapsed() < 1000 - kBlockMs)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        dispatch.closeDmxDevice();
        console.setOutput(nullptr);

        std::vector<double> intervals;
        Clock::time_point last{};
        for (const auto& c : ftdi->calls()) {
            if (std::string(c.name) != "FT_SetBreakOn")
                continue;
            if (last != Clock::time_point{})
                intervals.push_back(std::chrono::duration<double, std::milli>(c.at - last).count());
            last = c.at;
        }
        report(state, std::move(intervals));
    }
}
BENCHMARK(BM_OpenDmxRefreshWhileTheConsoleIsBusy)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_BareClockFloor(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<double> intervals;
        std::thread t([&] {
#ifdef __linux__
            sched_param p{};
            p.sched_priority = 10;
            pthread_setschedparam(pthread_self(), SCHED_FIFO, &p);
#endif
            auto next = Clock::now();
            auto last = next;
            for (int i = 0; i < 200; ++i) { // 10 s
                next += std::chrono::milliseconds(OutputDispatch::kRefreshMs);
                std::this_thread::sleep_until(next);
                const auto now = Clock::now();
                if (i > 0)
                    intervals.push_back(std::chrono::duration<double, std::milli>(now - last).count());
                last = now;
            }
        });
        t.join();
        report(state, std::move(intervals));
    }
}
BENCHMARK(BM_BareClockFloor)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
