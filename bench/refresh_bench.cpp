// The rhythm of the Open DMX USB refresh while the user-interface thread is busy: over the
// recording FTDI driver and the real clock, the console's thread is blocked for 500 ms of
// every second (a modal box, a show load, printing) for 20 s, and the intervals between the
// breaks of successive frames are measured. Reports the median, the 99th percentile and the
// longest interval in milliseconds, and how many intervals were longer than 55 ms.
//
// It also splits each tick in two: how late the system woke the output thread (late_*), and
// how long the console's own part took from that wake-up to the frame being out (own_*).
//
// For comparison, what the machine itself allows: BM_BareClockFloor measures a thread that
// does nothing but wait for the same 50 ms schedule at the same priority, and
// BM_MachineStalls a real-time thread that never sleeps and notes each time it was kept
// from running (on a virtual machine whose processors the host pauses, no thread can keep a
// 50 ms rhythm to better than those pauses).

#include "devices/FakeFtdiDriver.h"
#include "devices/QtSerialPortControl.h"
#include "mixer/OutputDispatch.h"
#include "platform/ScriptedDialogs.h"
#include "state/Console.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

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

double percentile(std::vector<double>& v, double q)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))];
}

void reportTicks(benchmark::State& state, const std::vector<OutputDispatch::TickTiming>& ticks)
{
    std::vector<double> late, own;
    for (const auto& t : ticks) {
        late.push_back(std::chrono::duration<double, std::milli>(t.woke - t.due).count());
        own.push_back(std::chrono::duration<double, std::milli>(t.done - t.woke).count());
    }
    state.counters["late_p99_ms"] = percentile(late, 0.99);
    state.counters["late_max_ms"] = percentile(late, 1.0);
    state.counters["own_p99_ms"] = percentile(own, 0.99);
    state.counters["own_max_ms"] = percentile(own, 1.0);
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
        reportTicks(state, dispatch.recentTickTimings());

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
            OutputDispatch::raiseOutputPriority();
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

// A real-time thread that never sleeps, for 10 s in bursts of 400 ms (with 100 ms rests, so
// the system's limit on real-time threads never stops it): every gap longer than 5 ms
// between two readings of the clock is time the thread was kept from running, which on a
// virtual machine means the host paused the processor.
void BM_MachineStalls(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<double> gaps;
        std::thread t([&] {
            OutputDispatch::raiseOutputPriority();
            for (int burst = 0; burst < 20; ++burst) {
                const auto start = Clock::now();
                auto last = start;
                while (last - start < std::chrono::milliseconds(400)) {
                    const auto now = Clock::now();
                    const double gap = std::chrono::duration<double, std::milli>(now - last).count();
                    if (gap > 5)
                        gaps.push_back(gap);
                    last = now;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
        t.join();
        state.counters["stalls_over5ms"] = static_cast<double>(gaps.size());
        state.counters["stalls_over20ms"] =
            static_cast<double>(std::count_if(gaps.begin(), gaps.end(), [](double g) { return g > 20; }));
        state.counters["stall_max_ms"] = percentile(gaps, 1.0);
    }
}
BENCHMARK(BM_MachineStalls)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
