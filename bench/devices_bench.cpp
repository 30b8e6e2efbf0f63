// Cost of the output side: one refresh tick of the Open DMX USB (frame copy, break and mark
// after break, the write calls; recording FTDI driver) and one send to a DMX USB Pro with its
// hexadecimal message line. Each reports the heap allocations it makes per iteration.

#include "devices/FakeFtdiDriver.h"
#include "devices/QtSerialPortControl.h"
#include "devices/SerialPortControl.h"
#include "mixer/OutputDispatch.h"
#include "platform/ScriptedDialogs.h"
#include "show/CueStore.h"
#include "state/Console.h"
#include "state/RunTexts.h"
#include "tests/devices/FakeWidget.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <thread>

#include <unistd.h>

#if defined(__GLIBC__)
// Counts the heap allocations of the thread while a benchmark loop runs.
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
namespace {
thread_local bool countAllocations = false;
thread_local size_t allocations = 0;
} // namespace
extern "C" void* malloc(size_t n)
{
    if (countAllocations)
        ++allocations;
    return __libc_malloc(n);
}
extern "C" void* calloc(size_t n, size_t s)
{
    if (countAllocations)
        ++allocations;
    return __libc_calloc(n, s);
}
extern "C" void* realloc(void* p, size_t n)
{
    if (countAllocations)
        ++allocations;
    return __libc_realloc(p, n);
}
#define LUMI_COUNTS_ALLOCATIONS 1
#endif

namespace {

using namespace lumi;

// A serial port that is always open and takes every byte.
class SinkPort : public SerialPortControl {
public:
    bool setPortNumber(int n) override { number_ = n; return true; }
    int portNumber() const override { return number_; }
    bool open() override { return true; }
    void close() override {}
    bool isOpen() const override { return true; }
    bool write(const QByteArray& b) override { bytes_ += b.size(); return true; }
    int bytesAvailable() override { return 0; }
    QByteArray readAll() override { return {}; }
    void waitMs(int) override {}
    qint64 bytes_ = 0;

private:
    int number_ = 1;
};

struct BenchDesk {
    explicit BenchDesk(const char* device)
    {
        ConsoleState& s = console.state();
        s.numChannels = 16;
        for (int k = 1; k <= kDmxSlots; ++k)
            s.softPatch[k - 1] = static_cast<int16_t>(k);
        console.resetDesk();
        auto f = std::make_unique<FakeFtdiDriver>();
        ftdi = f.get();
        dispatch = std::make_unique<OutputDispatch>(console, dialogs, std::move(f), std::make_unique<SinkPort>());
        console.setOutput(dispatch.get());
        s.deviceType = device;
        dispatch->openDmxDevice();
        dispatch->refreshTimer().stop(); // ticks are driven by the benchmark
        ftdi->setRecording(false);
        for (int k = 0; k < 16; ++k)
            console.setSlider(k, k * 6);
    }
    ~BenchDesk() { console.setOutput(nullptr); }
    ScriptedDialogs dialogs;
    Console console;
    FakeFtdiDriver* ftdi = nullptr;
    std::unique_ptr<OutputDispatch> dispatch;
};

template <typename F>
void countAllocationsOf(benchmark::State& state, F&& body)
{
#ifdef LUMI_COUNTS_ALLOCATIONS
    allocations = 0;
    countAllocations = true;
#endif
    for (auto _ : state)
        body();
#ifdef LUMI_COUNTS_ALLOCATIONS
    countAllocations = false;
    state.counters["allocs/iter"] =
        benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(state.iterations()));
#endif
}

// One DMXtimer tick: break (110 us), mark after break (16 us), start code and 512 slots.
void BM_OpenDmxRefreshTick(benchmark::State& state)
{
    BenchDesk desk("OpenDMXUSB");
    countAllocationsOf(state, [&] { desk.dispatch->refreshTick(); });
    state.counters["driver calls"] = benchmark::Counter(static_cast<double>(desk.ftdi->totalCalls()));
}
BENCHMARK(BM_OpenDmxRefreshTick);

// The refresh's own work without the line timing: frame copy after a mix (sendDmx).
void BM_OpenDmxFrameCopy(benchmark::State& state)
{
    BenchDesk desk("OpenDMXUSB");
    countAllocationsOf(state, [&] {
        desk.dispatch->sendDmx();
        const DmxFrame f = desk.dispatch->openDmx().frame();
        benchmark::DoNotOptimize(f.data());
    });
}
BENCHMARK(BM_OpenDmxFrameCopy);

// One send to a DMX USB Pro: the 518-byte message, the write, the hexadecimal message line.
void BM_SendProDmx(benchmark::State& state)
{
    BenchDesk desk("DMXUSBpro");
    countAllocationsOf(state, [&] { desk.dispatch->sendDmx(); });
}
BENCHMARK(BM_SendProDmx);

// A console of 512 faders driving a DMX USB Pro stand-in on a pseudo-terminal through the
// real serial port, with two recorded cues that differ on every fader.
struct ProLinkDesk {
    ProLinkDesk()
    {
        ConsoleState& s = console.state();
        s.numChannels = kMaxChannels;
        for (int k = 1; k <= kDmxSlots; ++k)
            s.softPatch[k - 1] = static_cast<int16_t>(k);
        console.resetDesk();
        store = std::make_unique<CueStore>(console, texts, dialogs);
        auto port = std::make_unique<QtSerialPortControl>([this](int) { return widget.path(); });
        serial = port.get();
        QObject::connect(serial, &QtSerialPortControl::closedOnError, [this] { ++reconnects; });
        dispatch = std::make_unique<OutputDispatch>(console, dialogs, std::make_unique<FakeFtdiDriver>(),
                                                    std::move(port));
        console.setOutput(dispatch.get());
        for (int cue = 1; cue <= 2; ++cue) {
            for (int i = 0; i < kMaxChannels; ++i)
                s.sliderChan[i] = static_cast<int16_t>(cue == 1 ? (i * 37) % 50 : 50 + (i * 37) % 51);
            store->recordCue("A", QString::number(cue), "", "");
        }
        s.deviceType = "DMXUSBpro";
        dispatch->openDmxDevice();
        settle();
    }
    ~ProLinkDesk() { console.setOutput(nullptr); }

    // Lets the event loop run until the link has nothing more to send and the widget has
    // taken everything (bounded).
    void settle()
    {
        QElapsedTimer t;
        t.start();
        long seen = -1;
        int quiet = 0;
        while (t.elapsed() < 1000 && quiet < 10) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            const long now = widget.bytesRead();
            quiet = now == seen ? quiet + 1 : 0;
            seen = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    test::FakeWidget widget;
    Console console;
    RunTexts texts;
    ScriptedDialogs dialogs;
    std::unique_ptr<CueStore> store;
    QtSerialPortControl* serial = nullptr;
    std::unique_ptr<OutputDispatch> dispatch;
    int reconnects = 0;
};

// Loading a cue into the live scene at 512 faders with a DMX USB Pro attached: how many
// frames the link writes and how many reach the widget per load, whether any arrives broken
// and whether the link ever dropped the port. The load and the event loop turns until the
// widget has everything.
void BM_ProFramesPerCueLoad512(benchmark::State& st)
{
    ProLinkDesk d;
    const long framesBefore = d.widget.dmxFrames();
    const quint64 writtenBefore = d.dispatch->pro().framesWritten();
    const quint64 mixesBefore = d.console.mixCount();
    int cue = 2; // the scene holds cue 2 after the recording: the first load is cue 1
    for (auto _ : st) {
        cue = 3 - cue;
        d.store->loadSceneA(QString::number(cue));
        d.settle();
    }
    const double loads = static_cast<double>(st.iterations());
    st.counters["frames_per_load"] = static_cast<double>(d.widget.dmxFrames() - framesBefore) / loads;
    st.counters["written_per_load"] =
        static_cast<double>(d.dispatch->pro().framesWritten() - writtenBefore) / loads;
    st.counters["mixes_per_load"] = static_cast<double>(d.console.mixCount() - mixesBefore) / loads;
    st.counters["broken_messages"] = static_cast<double>(d.widget.framingErrors());
    st.counters["port_drops"] = d.reconnects;
}
BENCHMARK(BM_ProFramesPerCueLoad512)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
