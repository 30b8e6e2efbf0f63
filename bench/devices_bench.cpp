// Cost of the output side: one refresh tick of the Open DMX USB (frame copy, break and mark
// after break, the write calls; recording FTDI driver) and one send to a DMX USB Pro with its
// hexadecimal message line. Each reports the heap allocations it makes per iteration.

#include "devices/FakeFtdiDriver.h"
#include "devices/SerialPortControl.h"
#include "mixer/OutputDispatch.h"
#include "platform/ScriptedDialogs.h"
#include "state/Console.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <memory>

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

} // namespace
