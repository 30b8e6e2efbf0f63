// The mixer at the console's largest size, one slider move through the windows, and
// start-up to the first mix.
#include "BenchDesk.h"
#include "state/Console.h"
#include "windows/Desk.h"
#include "windows/OutputMonitor.h"
#include "windows/frmMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSlider>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <unistd.h>

using namespace lumi;

namespace {

// 512 faders, 256 submasters each holding a level for every channel, every slot patched.
void fillLargestDesk(Console& c)
{
    auto& s = c.state();
    s.numChannels = kMaxChannels;
    for (int k = 0; k < kDmxSlots; ++k)
        s.softPatch[k] = static_cast<int16_t>(k + 1);
    c.resetDesk();
    for (int i = 0; i < 2 * kMaxChannels; ++i)
        s.sliderChan[i] = static_cast<int16_t>((i * 37) % 101);
    s.numSubmasters = 256;
    for (int j = 0; j < 256; ++j) {
        s.submasters[j].level = static_cast<int16_t>((j * 13) % 256);
        s.submasters[j].independent = j % 32 == 5 ? 1 : 0;
        for (int i = 0; i < kMaxChannels; ++i)
            s.submasters[j].contents[i] = static_cast<int16_t>((i * 7 + j * 3) % 101);
    }
    s.xfader = 100;
    s.grandMaster = 20;
}

void BM_UpdateLevelsComputation(benchmark::State& st)
{
    Console c;
    fillLargestDesk(c);
    MixResult r;
    for (auto _ : st) {
        computeLevels(c.state(), r);
        applyPatch(r.out, c.numChannels(), c.state().softPatch, c.state().dmxLevels);
        benchmark::DoNotOptimize(c.state().dmxLevels.data());
    }
}
BENCHMARK(BM_UpdateLevelsComputation)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// One operator slider move: the change handling, the mix, the level box, the monitor's
// bar and label, and the repaint of what changed.
void BM_SliderMoveWholePath(benchmark::State& st)
{
    BenchDesk d;
    d.desk->start();
    fillLargestDesk(d.desk->console()); // submasters and all slots busy too
    d.desk->console().resetDesk();
    d.desk->drawMainForm();
    d.desk->outputMonitor()->drawOutputForm();
    QApplication::processEvents();
    d.desk->mainWindow()->showColumn(100);
    QSlider* slider = d.desk->mainWindow()->slider(100);
    int v = 0;
    for (auto _ : st) {
        v = (v + 7) % 101;
        slider->setValue(v);
        QApplication::processEvents(); // paint what changed
    }
}
BENCHMARK(BM_SliderMoveWholePath)->Unit(benchmark::kMicrosecond)->Repetitions(3)->ReportAggregatesOnly(true);

// Counters: rss_after_start_kB, the process after the (first) start-up; rss_growth_kB, what
// the first start-up added. Run it alone (--benchmark_filter=StartUp) for numbers that do not
// carry the heap of other benchmarks.
void BM_StartUpToFirstMix512(benchmark::State& st)
{
    long before = residentKb();
    long after = 0;
    for (auto _ : st) {
        BenchDesk d;
        d.desk->start();
        benchmark::DoNotOptimize(d.desk->console().mixCount());
        st.PauseTiming();
        if (after == 0)
            after = residentKb();
        d.desk.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        st.ResumeTiming();
    }
    st.counters["rss_after_start_kB"] = static_cast<double>(after);
    st.counters["rss_growth_kB"] = static_cast<double>(after - before);
}
BENCHMARK(BM_StartUpToFirstMix512)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
