// MIDI at the console's largest size (512 faders, the windows open): a CC arriving to the
// mix that carries it, and what a 1000 CC/s fader sweep costs the console's thread. The
// messages come in on a thread of their own as RtMidi's would; only the console's thread is
// measured.
#include "BenchDesk.h"
#include "midi/MidiControl.h"
#include "show/SubmasterPanel.h"
#include "state/Console.h"
#include "state/Playback.h"
#include "windows/Desk.h"
#include "windows/frmMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <atomic>
#include <ctime>
#include <thread>

using namespace lumi;

namespace {

struct MidiBenchDesk : BenchDesk {
    MidiBenchDesk()
    {
        desk->start();
        desk->showWindow(Window::Submasters);
        auto in = std::make_unique<FakeMidiInput>();
        auto out = std::make_unique<FakeMidiOutput>();
        input = in.get();
        in->available = {"bench"};
        midi = std::make_unique<MidiControl>(desk->console(), desk->playback(), desk->submasterPanel(), dialogs,
                                             std::move(in), std::move(out), nullptr, dir.filePath("midi-mappings.txt"));
        QString error;
        midi->setMappings({*parseMidiMapping("sub 1 cc 1 7", &error), *parseMidiMapping("fader-a 1 cc 1 8", &error)});
        midi->setPorts("bench", {});
        QApplication::processEvents();
    }
    FakeMidiInput* input = nullptr;
    std::unique_ptr<MidiControl> midi;
};

double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// One CC to the end of the mix that carries it.
void BM_MidiCcToMix(benchmark::State& st)
{
    MidiBenchDesk d;
    Console& c = d.desk->console();
    d.input->deliver({0xB0, 7, 0}); // picked up at zero
    QApplication::processEvents();
    int v = 1;
    for (auto _ : st) {
        st.PauseTiming(); // a CC after a pause: not merged into the batch before it
        QThread::msleep(MidiControl::kBatchMs + 2);
        st.ResumeTiming();
        const quint64 mixes = c.mixCount();
        d.input->deliver({0xB0, 7, static_cast<unsigned char>(v)});
        v = v == 127 ? 1 : v + 1;
        QElapsedTimer t;
        t.start();
        while (c.mixCount() == mixes && t.elapsed() < 1000)
            QApplication::processEvents(QEventLoop::AllEvents);
    }
}
BENCHMARK(BM_MidiCcToMix)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Two faders swept at 1000 CC/s each for a second; the console's thread sleeps between events.
void BM_MidiSweepCpuShare(benchmark::State& st)
{
    MidiBenchDesk d;
    for (auto _ : st) {
        std::atomic<bool> done{false};
        const double cpu0 = threadCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        std::thread feeder([&] {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < 1000; ++i) {
                std::this_thread::sleep_until(start + std::chrono::microseconds(1000 * i));
                d.input->deliver({0xB0, 7, static_cast<unsigned char>(i % 128)});
                d.input->deliver({0xB0, 8, static_cast<unsigned char>(127 - i % 128)});
            }
            done = true;
        });
        QTimer wake; // the loop sleeps until an event comes; this one ends the wait after the sweep
        wake.start(20);
        while (!done || d.midi->executed() == 0)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        feeder.join();
        QApplication::processEvents();
        const double share = 100.0 * (threadCpuSeconds() - cpu0) / (wall.nsecsElapsed() / 1e9);
        st.counters["cpu_percent_of_one_core"] = share;
        st.counters["largest_queue"] = d.midi->largestQueue();
        st.counters["messages_run"] = static_cast<double>(d.midi->executed());
        st.counters["messages_received"] = static_cast<double>(d.midi->received());
    }
}
BENCHMARK(BM_MidiSweepCpuShare)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
