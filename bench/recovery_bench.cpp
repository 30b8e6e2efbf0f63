// The recovery copy of the console's largest show (1000 cues x 512 faders, 256 submasters):
// - BM_RecoveryCopy: taking a copy. console_ms is what the console's thread spends (a
//   snapshot; with the cue rows unchanged since the last copy, or just changed), worker_ms
//   what the worker spends turning it into text and writing it to the disk (synced).
// - BM_FadeTicks: the fade clock's tick intervals over a running fade, without copies and
//   with a copy every 250 ms (p50, p99, longest, ticks later than 15 ms).
// - BM_RecoverAtStart: a start that takes the copy: from the operator's Yes to the first
//   mix of the recovered stage, and the whole start.
#include "BenchDesk.h"
#include "show/CueStore.h"
#include "show/ShowFile.h"
#include "state/Console.h"
#include "state/Playback.h"
#include "state/Recovery.h"
#include "windows/frmMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

using namespace lumi;

namespace {

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// A started 512-fader desk holding the large show with unsaved changes and a stage.
struct BigShowDesk : BenchDesk {
    BigShowDesk()
    {
        desk->start();
        dialogs.clear(); // the start-up show is not there
        fillLargeShow();
        desk->showFile().loadSubmasterScenes();
        desk->cues().loadSceneA("10");
        desk->cues().loadSceneB("11");
        desk->console().setSubmasterLevel(3, 200);
        desk->console().setGrandMaster(20);
        desk->console().state().showModified = kTrue;
        QApplication::processEvents();
    }
    Recovery& recovery() { return desk->recovery(); }
};

void BM_RecoveryCopy(benchmark::State& state)
{
    BigShowDesk b;
    Recovery& r = b.recovery();
    r.quietMs = r.longestWaitMs = 600000; // only the copies taken here
    double consoleMs = 0, consoleChangedMs = 0, workerMs = 0, worstWorkerMs = 0, textMs = 0, workerCpuMs = 0;
    double consoleCpuMs = 0, consoleChangedCpuMs = 0;
    int n = 0;
    for (auto _ : state) {
        // Once with the cue rows just changed (copied again), once unchanged.
        b.desk->cues().table().setCell(1, 2, QStringLiteral("Cue title ") + QString::number(n));
        QElapsedTimer t;
        t.start();
        double cpu = threadCpuMs();
        r.takeCopyNow();
        consoleChangedMs += static_cast<double>(t.nsecsElapsed()) / 1e6;
        consoleChangedCpuMs += threadCpuMs() - cpu;
        r.waitUntilIdle(60000);
        t.restart();
        cpu = threadCpuMs();
        r.takeCopyNow();
        consoleMs += static_cast<double>(t.nsecsElapsed()) / 1e6;
        consoleCpuMs += threadCpuMs() - cpu;
        r.waitUntilIdle(60000);
        workerMs += r.lastWriteMs();
        textMs += r.lastTextMs();
        workerCpuMs += r.lastWriteCpuMs();
        worstWorkerMs = std::max(worstWorkerMs, r.lastWriteMs());
        ++n;
    }
    state.counters["console_ms"] = consoleMs / n;
    state.counters["console_cues_changed_ms"] = consoleChangedMs / n;
    state.counters["worker_ms"] = workerMs / n;
    state.counters["worker_max_ms"] = worstWorkerMs;
    state.counters["worker_text_ms"] = textMs / n;
    state.counters["worker_cpu_ms"] = workerCpuMs / n;
    state.counters["console_cpu_ms"] = consoleCpuMs / n;
    state.counters["console_cues_changed_cpu_ms"] = consoleChangedCpuMs / n;
    state.counters["file_MB"] = static_cast<double>(QFile(r.copyPath()).size()) / 1e6;
}
BENCHMARK(BM_RecoveryCopy)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_FadeTicks(benchmark::State& state)
{
    const bool copying = state.range(0) != 0;
    BigShowDesk b;
    Recovery& r = b.recovery();
    r.quietMs = copying ? 100 : 600000;
    r.longestWaitMs = copying ? 250 : 600000;
    std::vector<double> intervals;
    int copies = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        qint64 last = -1;
        const int before = r.copiesWritten();
        auto c = QObject::connect(&b.desk->playback().timer(), &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            if (last >= 0)
                intervals.push_back(static_cast<double>(now - last) / 1e6);
            last = now;
        });
        b.desk->runTexts().set(RunTexts::Rate, QStringLiteral("5"));
        b.desk->playback().cmdGo_Click();
        while (b.desk->playback().fading() && clock.elapsed() < 20000)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        QObject::disconnect(c);
        r.waitUntilIdle(60000);
        copies += r.copiesWritten() - before;
    }
    std::sort(intervals.begin(), intervals.end());
    auto at = [&](double q) { return intervals.empty() ? 0.0 : intervals[static_cast<size_t>(q * (intervals.size() - 1))]; };
    state.counters["copies"] = copies;
    state.counters["ticks"] = static_cast<double>(intervals.size());
    state.counters["p50_ms"] = at(0.5);
    state.counters["p99_ms"] = at(0.99);
    state.counters["max_ms"] = intervals.empty() ? 0 : intervals.back();
    state.counters["over15ms"] =
        static_cast<double>(std::count_if(intervals.begin(), intervals.end(), [](double v) { return v > 15; }));
}
BENCHMARK(BM_FadeTicks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_RecoverAtStart(benchmark::State& state)
{
    QByteArray copy;
    {
        BigShowDesk a;
        a.recovery().takeCopyNow();
        a.recovery().waitUntilIdle(60000);
        QFile f(a.recovery().copyPath());
        if (f.open(QIODevice::ReadOnly))
            copy = f.readAll();
    }
    double toFirstMix = 0, whole = 0;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto b = std::make_unique<BenchDesk>();
        QFile f(b->desk->recovery().copyPath());
        if (!f.open(QIODevice::WriteOnly) || f.write(copy) != copy.size()) {
            state.SkipWithError("the copy could not be put in place");
            return;
        }
        f.close();
        QElapsedTimer sinceYes;
        qint64 firstMixNs = -1;
        b->dialogs.answer(QStringLiteral("Yes"));
        b->dialogs.whileNextBoxOpen([&] { sinceYes.start(); });
        QObject::connect(&b->desk->console(), &Console::levelsUpdated, [&] {
            if (firstMixNs < 0 && sinceYes.isValid())
                firstMixNs = sinceYes.nsecsElapsed();
        });
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        b->desk->start();
        whole += static_cast<double>(t.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        if (b->desk->cues().table().lastRow() != 1000 || b->desk->console().state().showModified != kTrue) {
            state.SkipWithError("the show did not come back");
            return;
        }
        toFirstMix += static_cast<double>(firstMixNs) / 1e6;
        ++n;
        b.reset();
        state.ResumeTiming();
    }
    state.counters["yes_to_first_mix_ms"] = toFirstMix / n;
    state.counters["whole_start_ms"] = whole / n;
}
BENCHMARK(BM_RecoverAtStart)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

namespace {
// The worker's text alone, made on this thread: processor time of the bytes the worker
// writes, made straight from the copy, and for comparison of the show and stage text and
// of its UTF-8 conversion.
void BM_RecoveryCopyText(benchmark::State& state)
{
    BigShowDesk b;
    const RecoveryCopy copy = b.recovery().snapshot();
    double textCpu = 0, utf8Cpu = 0, bytesCpu = 0;
    int n = 0;
    for (auto _ : state) {
        double cpu = threadCpuMs();
        const QByteArray direct = recoveryFileBytes(copy);
        bytesCpu += threadCpuMs() - cpu;
        benchmark::DoNotOptimize(direct.data());
        cpu = threadCpuMs();
        const QString text = recoveryFileText(copy);
        textCpu += threadCpuMs() - cpu;
        cpu = threadCpuMs();
        const QByteArray bytes = text.toUtf8();
        utf8Cpu += threadCpuMs() - cpu;
        benchmark::DoNotOptimize(bytes.data());
        ++n;
    }
    state.counters["text_cpu_ms"] = textCpu / n;
    state.counters["utf8_cpu_ms"] = utf8Cpu / n;
    // What the worker does: the bytes made straight from the copy.
    state.counters["bytes_cpu_ms"] = bytesCpu / n;
}
BENCHMARK(BM_RecoveryCopyText)->Unit(benchmark::kMillisecond)->Iterations(10);
} // namespace
