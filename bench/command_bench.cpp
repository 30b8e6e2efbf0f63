// The command line and the submasters at the console's largest size, through the real
// windows: a command over every channel, and a flash press, each until the DMX buffer
// holds the result.
#include "BenchDesk.h"
#include "state/Console.h"
#include "windows/Desk.h"
#include "windows/frmCommand.h"
#include "windows/frmMain.h"
#include "windows/frmSubmasters.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <benchmark/benchmark.h>

using namespace lumi;

namespace {

void mouse(QWidget* w, QEvent::Type type)
{
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton,
                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// "1 Thru 512 @ 50" keyed on the keypad (the box holds 1/512@50), at 512 channels with
// every window shown: from Enter until the last DMX slot is written (the mixer writes the
// buffer and hands it to the output before Enter returns). The level alternates so every
// iteration moves all 512 faders.
void BM_CommandThruAllChannels(benchmark::State& st, bool paint)
{
    BenchDesk d;
    d.desk->start();
    d.desk->arrangeAllWindows();
    QApplication::processEvents();
    auto* cmd = qobject_cast<frmCommand*>(d.desk->window(Window::Command));
    const auto& dmx = d.desk->console().state().dmxLevels;
    int i = 0;
    for (auto _ : st) {
        const bool fifty = (i++ % 2) == 0;
        if (!paint) {
            // The windows have shown the command before: its repaint is not counted here.
            st.PauseTiming();
            QApplication::processEvents();
            st.ResumeTiming();
        }
        cmd->txtCommand()->setText(fifty ? QStringLiteral("1/512@50") : QStringLiteral("1/512@40"));
        cmd->enter();
        if (paint)
            QApplication::processEvents(); // and every window shows it
        if (dmx[511] != (fifty ? 127 : 102))
            st.SkipWithError("the last slot was not written");
    }
}
BENCHMARK_CAPTURE(BM_CommandThruAllChannels, to_dmx, false)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_CommandThruAllChannels, to_dmx_and_paint, true)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

// A flash press on submaster 1, which holds all 512 channels at full, through the flash
// button of the submasters window until the DMX buffer holds it. `others` more submasters
// hold every channel too (255 in all: the largest desk).
void BM_FlashPress512(benchmark::State& st, int others)
{
    BenchDesk d;
    d.desk->start();
    auto& s = d.desk->console().state();
    s.numSubmasters = static_cast<int16_t>(std::max(16, others + 1));
    for (int j = 0; j <= others; ++j) {
        s.submasters[j].level = j == 0 ? 0 : static_cast<int16_t>((j * 13) % 200);
        for (int c = 0; c < kMaxChannels; ++c)
            s.submasters[j].contents[c] = j == 0 ? 100 : static_cast<int16_t>((c * 7 + j * 3) % 80);
    }
    d.desk->showWindow(Window::Submasters);
    d.desk->console().notifySubmastersChanged();
    d.desk->console().updateLevels();
    QApplication::processEvents();
    auto* subs = qobject_cast<frmSubmasters*>(d.desk->window(Window::Submasters));
    FlashButton* flash = subs->strip(0).cmdFlash;
    for (auto _ : st) {
        mouse(flash, QEvent::MouseButtonPress);
        if (s.dmxLevels[511] != 255)
            st.SkipWithError("the flash did not reach the buffer");
        st.PauseTiming();
        mouse(flash, QEvent::MouseButtonRelease);
        QApplication::processEvents();
        st.ResumeTiming();
    }
}
BENCHMARK_CAPTURE(BM_FlashPress512, one_submaster, 0)->Unit(benchmark::kMicrosecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_FlashPress512, with_255_busy_submasters, 254)->Unit(benchmark::kMicrosecond)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace
