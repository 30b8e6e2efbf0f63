// Cues at the console's largest size: a cue load through every window, a running fade's
// share of one core, and recording, finding and sorting in a list of 1000 cues.
#include "BenchDesk.h"
#include "show/CueStore.h"
#include "state/Console.h"
#include "state/Playback.h"
#include "state/RunTexts.h"
#include "windows/Desk.h"
#include "windows/frmMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <random>

using namespace lumi;

namespace {

// A started desk of 512 faders: fader window, output monitor, run console and cue list
// shown on the offscreen platform.
struct CueDesk : BenchDesk {
    CueDesk()
    {
        desk->start();
        QApplication::processEvents();
    }
    // Cues 1 and 2 with every fader at a different level in each, so that every load
    // moves all 512 faders of the scene.
    void recordTwoCues()
    {
        Console& c = desk->console();
        for (int cue = 1; cue <= 2; ++cue) {
            for (int i = 0; i < kMaxChannels; ++i)
                c.setSlider(i, cue == 1 ? (i * 37) % 50 : 50 + (i * 37) % 51);
            desk->cues().recordCue("A", QString::number(cue), "2", "");
        }
        QApplication::processEvents();
    }
    // Diagnosis knobs (environment): LUMI_BENCH_HIDE_MAIN / _OUT / _LIST hide a window;
    // LUMI_BENCH_HIDE_OFFSCREEN_STRIPS hides the fader strips outside the fader window.
    void hideForDiagnosis()
    {
        if (qEnvironmentVariableIsSet("LUMI_BENCH_HIDE_OFFSCREEN_STRIPS")) {
            QWidget* board = desk->window(Window::Main)->findChild<QWidget*>("board");
            for (QWidget* w : board->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (w->x() > board->width())
                    w->hide();
        }
        if (qEnvironmentVariableIsSet("LUMI_BENCH_HIDE_MAIN"))
            desk->window(Window::Main)->hide();
        if (qEnvironmentVariableIsSet("LUMI_BENCH_HIDE_OUT"))
            desk->window(Window::Output)->hide();
        if (qEnvironmentVariableIsSet("LUMI_BENCH_HIDE_LIST"))
            desk->window(Window::CueList)->hide();
        QApplication::processEvents();
    }
};

// Loading a 512-fader cue into the live scene, end to end: 512 slider changes, each with
// its level box and a mix, the run console's texts, the cue list's tint, then the repaint
// of every window.
void BM_CueLoadLive512AllWindows(benchmark::State& st)
{
    CueDesk d;
    d.recordTwoCues();
    d.hideForDiagnosis();
    int cue = 1;
    for (auto _ : st) {
        cue = 3 - cue;
        d.desk->cues().loadSceneA(QString::number(cue));
        QApplication::processEvents(); // paint what changed
    }
    st.counters["mixes_per_load"] = benchmark::Counter(
        static_cast<double>(d.desk->console().mixCount()) / static_cast<double>(st.iterations() + 4));
}
BENCHMARK(BM_CueLoadLive512AllWindows)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// A 3-second fade at 512 faders with every window shown, run by the real 10 ms clock on
// the event loop: the share of one core the process uses while it runs.
void BM_Fade512CpuShare(benchmark::State& st)
{
    CueDesk d;
    d.recordTwoCues();
    d.desk->cues().loadSceneA("1");
    d.desk->cues().loadSceneB("2");
    d.hideForDiagnosis();
    double share = 0;
    double ticks = 0;
    for (auto _ : st) {
        d.desk->runTexts().set(RunTexts::Rate, "3");
        const quint64 mixesBefore = d.desk->console().mixCount();
        const double cpu0 = processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        d.desk->playback().cmdGo_Click();
        while (d.desk->playback().fading())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double cpu = processCpuSeconds() - cpu0;
        share = 100.0 * cpu / (wall.nsecsElapsed() / 1e9);
        ticks = static_cast<double>(d.desk->console().mixCount() - mixesBefore);
        st.SetIterationTime(wall.nsecsElapsed() / 1e9);
    }
    st.counters["cpu_percent_of_one_core"] = share;
    st.counters["mixes"] = ticks;
}
BENCHMARK(BM_Fade512CpuShare)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

// A headless cue store of 512 faders.
struct Store512 {
    Store512()
    {
        console.state().numChannels = kMaxChannels;
        console.resetDesk();
        store = std::make_unique<CueStore>(console, texts, dialogs);
        for (int i = 0; i < kMaxChannels; ++i)
            console.state().sliderChan[i] = static_cast<int16_t>((i * 37) % 101);
    }
    void fill(int cues)
    {
        for (int n = 1; n <= cues; ++n)
            store->recordCue("A", QString::number(n), "", "");
    }
    Console console;
    RunTexts texts;
    ScriptedDialogs dialogs;
    std::unique_ptr<CueStore> store;
};

// Recording 1000 cues of 512 faders, one after another, into an empty list.
void BM_Record1000Cues512(benchmark::State& st)
{
    for (auto _ : st) {
        st.PauseTiming();
        Store512 s;
        st.ResumeTiming();
        s.fill(1000);
        benchmark::DoNotOptimize(s.store->table().lastRow());
    }
}
BENCHMARK(BM_Record1000Cues512)->Unit(benchmark::kMillisecond)->Iterations(3);

// One more cue recorded into a list of 1000 (new number in the middle of the list).
void BM_RecordInto1000Cues512(benchmark::State& st)
{
    Store512 s;
    s.fill(1000);
    int k = 0;
    for (auto _ : st) {
        const QString number = QString::number(500.5 + (k++ % 1000) * 1e-4, 'f', 4);
        s.store->recordCue("A", number, "", "");
        st.PauseTiming();
        s.store->deleteRow(s.store->findCue(number));
        st.ResumeTiming();
    }
}
BENCHMARK(BM_RecordInto1000Cues512)->Unit(benchmark::kMicrosecond);

// Finding the last cue of 1000 (the whole column is compared).
void BM_FindCueIn1000(benchmark::State& st)
{
    Store512 s;
    s.fill(1000);
    for (auto _ : st)
        benchmark::DoNotOptimize(s.store->findCue(" 1000 "));
}
BENCHMARK(BM_FindCueIn1000)->Unit(benchmark::kMicrosecond);

// Sorting 1000 cues of 512 faders that stand in random order.
void BM_Sort1000CuesShuffled(benchmark::State& st)
{
    Store512 s;
    CueTable& t = s.store->table();
    std::vector<Cue> cues;
    for (int n = 1; n <= 1000; ++n) {
        Cue c;
        c.cueNumber = QString::number(n);
        c.fadeTime = "2";
        c.levels = QList<QString>(kMaxChannels, QString::number(n % 101));
        cues.push_back(std::move(c));
    }
    std::mt19937 rng(7);
    for (auto _ : st) {
        st.PauseTiming();
        std::shuffle(cues.begin(), cues.end(), rng);
        t.labelGrid(kMaxChannels);
        for (const Cue& c : cues)
            t.appendCue(c);
        st.ResumeTiming();
        s.store->sortCues();
    }
}
BENCHMARK(BM_Sort1000CuesShuffled)->Unit(benchmark::kMicrosecond)->Iterations(20);

} // namespace

namespace {

// The same load without any window: the cue store, 512 slider changes and their mixes.
void BM_CueLoadLive512Headless(benchmark::State& st)
{
    Store512 s;
    s.fill(1);
    for (int i = 0; i < kMaxChannels; ++i)
        s.console.state().sliderChan[i] = static_cast<int16_t>(50 + (i * 37) % 51);
    s.store->recordCue("A", "2", "", "");
    int cue = 1;
    for (auto _ : st) {
        cue = 3 - cue;
        s.store->loadSceneA(QString::number(cue));
    }
}
BENCHMARK(BM_CueLoadLive512Headless)->Unit(benchmark::kMillisecond);

} // namespace
