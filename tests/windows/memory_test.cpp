// A short run of the whole desk with its network outputs on: cue loads, mixes, fades and
// frames leave nothing behind once the desk has warmed up. The long run is bench/soak.
#include "network/NetworkOutputs.h"
#include "state/Playback.h"
#include "support/DeskFixture.h"
#include "windows/frmMain.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>
#include <malloc.h>

using namespace lumi;

namespace {

int liveObjects(Desk& desk)
{
    int n = static_cast<int>(desk.findChildren<QObject*>().size());
    for (QWidget* w : QApplication::topLevelWidgets())
        n += 1 + static_cast<int>(w->findChildren<QObject*>().size());
    return n;
}

TEST(DeskMemory, CueLoadsFadesAndFramesLeaveNothingBehind)
{
    DeskFixture fx(48);
    Desk& desk = *fx.desk;
    // Art-Net and sACN on, sending to this computer only.
    NetworkConfig net = desk.outputDevices().network().config();
    net.artNetEnabled = true;
    net.artNetDestination = "127.0.0.1";
    net.artNetBindAddress = "127.0.0.1";
    net.networkInterface = "lo";
    net.sacnEnabled = true;
    net.sacnDestination = "127.0.0.1";
    desk.outputDevices().network().apply(net);
    for (Window w : {Window::Run, Window::CueList, Window::Output, Window::Submasters, Window::Command})
        desk.showWindow(w);
    Console& c = desk.console();
    for (int cue = 1; cue <= 8; ++cue) {
        for (int i = 0; i < c.numChannels(); ++i)
            c.setSlider(i, (cue * 13 + i * 7) % 101);
        desk.cues().recordCue("A", QString::number(cue), "0.1", "Look " + QString::number(cue));
    }
    fx.dialogs.clear();

    auto run = [&](int rounds) {
        for (int r = 0; r < rounds; ++r) {
            desk.cues().loadSceneA(QString::number(r % 8 + 1));
            desk.cues().loadSceneB(QString::number((r + 3) % 8 + 1));
            c.setSlider(r % c.numChannels(), r % 101);
            desk.mainWindow()->scrollBar()->setValue(r % (desk.mainWindow()->scrollBar()->maximum() + 1));
            if (r % 20 == 0) {
                desk.playback().cmdGo_Click();
                QTest::qWaitFor([&] { return !desk.playback().fading(); }, 5000);
            }
            QCoreApplication::processEvents();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    };
    run(60); // warm-up: every window painted, every strip in reach made
    const int objects = liveObjects(desk);
    const size_t heap = mallinfo2().uordblks;
    const quint64 mixes = c.mixCount();
    run(300);
    EXPECT_GT(c.mixCount(), mixes + 600);
    EXPECT_EQ(liveObjects(desk), objects);
    // Heap in use (all threads): a copy of a cue or a frame kept per round would pass this.
    const size_t after = mallinfo2().uordblks;
    EXPECT_LT(after, heap + 1024 * 1024) << "heap in use grew from " << heap << " to " << after << " bytes";
}

} // namespace
