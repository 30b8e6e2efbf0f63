// OSC control against liblo's own oscsend on 127.0.0.1: each address changes the console
// as its window would, malformed packets change nothing, senders outside the allow-list
// change nothing, and a flood leaves the console answering.
#include "support/DeskSnapshot.h"
#include "support/WaitUntil.h"
#include "OscTestSupport.h"

#include "osc/OscControl.h"
#include "support/DeskFixture.h"
#include "support/HeadlessDesk.h"
#include "windows/frmMain.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QProcess>
#include <QTimer>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

using namespace lumi;

namespace {

// A desk with cues 1..3 (1 in Scene A, 2 in Scene B), a short fade time and OSC listening on
// a free port of 127.0.0.1.
struct OscDesk : DeskFixture {
    explicit OscDesk(bool listen = true, const QString& allow = {}, bool reply = false) : DeskFixture(16)
    {
        Console& c = desk->console();
        for (int cue = 1; cue <= 3; ++cue) {
            for (int i = 0; i < c.numChannels(); ++i)
                c.setSlider(i, (cue * 10 + i) % 101);
            desk->cues().recordCue("A", QString::number(cue), "1", "Look " + QString::number(cue));
        }
        desk->cues().loadSceneA("1");
        desk->cues().loadSceneB("2");
        desk->runTexts().set(RunTexts::Rate, "0.2");
        if (!listen)
            return;
        OscSettings s;
        s.enabled = true;
        s.port = 0;
        s.listenAddress = QHostAddress::LocalHost;
        s.allow = allow;
        s.reply = reply;
        started = desk->osc().apply(s);
        port = desk->osc().listeningPort();
    }
    OscControl& osc() { return desk->osc(); }
    bool started = false;
    quint16 port = 0;
};

// The packets that carry a marker after others: the fade time text shows it has run.
void sendRaw(quint16 port, const QByteArray& bytes)
{
    QUdpSocket s;
    s.writeDatagram(bytes, QHostAddress::LocalHost, port);
}

} // namespace

TEST(OscControl, IsOffByDefaultAndReadsItsSettings)
{
    DeskFixture f;
    EXPECT_FALSE(f.desk->osc().isRunning());
    const OscSettings d = readOscSettings(f.settings);
    EXPECT_FALSE(d.enabled);
    EXPECT_EQ(d.port, 8000);
    EXPECT_EQ(d.listenAddress, QHostAddress(QHostAddress::Any));

    f.settings.write("Lumivardenix", "Startup", "OscEnabled", "1");
    f.settings.write("Lumivardenix", "Startup", "OscPort", "0"); // not a port: the default stays
    f.settings.write("Lumivardenix", "Startup", "OscListenAddress", "127.0.0.1");
    f.settings.write("Lumivardenix", "Startup", "OscReply", "true");
    f.settings.write("Lumivardenix", "Startup", "OscAllow", "127.0.0.1, 10.0.0.0/8");
    const OscSettings s = readOscSettings(f.settings);
    EXPECT_TRUE(s.enabled);
    EXPECT_EQ(s.port, 8000);
    EXPECT_EQ(s.listenAddress, QHostAddress(QHostAddress::LocalHost));
    EXPECT_TRUE(s.reply);
    EXPECT_EQ(s.allow, "127.0.0.1, 10.0.0.0/8");

    f.settings.write("Lumivardenix", "Startup", "OscListenAddress", "not an address");
    EXPECT_TRUE(readOscSettings(f.settings).listenAddress.isNull()) << "a wrong address listens nowhere, not everywhere";
    f.settings.write("Lumivardenix", "Startup", "OscListenAddress", "127.0.0.1");
    f.settings.write("Lumivardenix", "Startup", "OscAllow", "10.0.0.0/8, bogus");
    EXPECT_FALSE(f.desk->osc().applySettings());
    EXPECT_FALSE(f.desk->osc().isRunning()) << "an allow-list that cannot be read lets nobody in";
}

// Each address, sent by oscsend, leaves the console as the window's own operation leaves a
// twin console.
TEST(OscControl, EachAddressFromOscsendActsAsTheWindowDoes)
{
    struct Case {
        QStringList message;
        std::function<void(Desk&)> window;
    };
    const std::vector<Case> cases = {
        {{"/lumi/gm", "f", "0.5"}, [](Desk& d) { d.console().operatorMovedGrandMaster(255 - 128); }},
        {{"/lumi/blackout", "i", "1"}, [](Desk& d) { d.playback().cmdBlackout_Click(); }},
        {{"/lumi/blackout", "i", "1"}, [](Desk&) {}}, // already on: stays on
        {{"/lumi/blackout", "i", "0"}, [](Desk& d) { d.playback().cmdBlackout_Click(); }},
        {{"/lumi/fade", "f", "1.5"}, [](Desk& d) { d.runTexts().set(RunTexts::Rate, "1.5"); }},
        {{"/lumi/fade", "f", "0.2"}, [](Desk& d) { d.runTexts().set(RunTexts::Rate, "0.2"); }},
        {{"/lumi/channel/3", "f", "1"}, [](Desk& d) { d.console().setSlider(2, 0); }},
        {{"/lumi/channel/16", "f", "0.25"}, [](Desk& d) { d.console().setSlider(15, 75); }},
        {{"/lumi/sub/2", "f", "1"}, [](Desk& d) { d.console().setSubmasterLevel(1, 255); }},
        {{"/lumi/sub/3", "f", "0.5"}, [](Desk& d) { d.console().setSubmasterLevel(2, 128); }},
        {{"/lumi/sub/3/flash", "i", "1"}, [](Desk& d) { d.console().setSubmasterLevel(2, 255); }},
        {{"/lumi/sub/3/flash", "i", "0"}, [](Desk& d) { d.console().setSubmasterLevel(2, 128); }},
        {{"/lumi/cmd", "s", "1/5@50"}, [](Desk& d) { d.commandLine().enter("1/5@50"); }},
        {{"/lumi/cut"}, [](Desk& d) { d.playback().cmdCut_Click(); }},
        {{"/lumi/cue/load", "s", "3"}, [](Desk& d) { d.cues().loadSceneA("3"); }},
        {{"/lumi/go"}, [](Desk& d) { d.playback().cmdGo_Click(); }},
        {{"/lumi/go", "f", "0"}, [](Desk&) {}}, // a button's release does nothing
        {{"/lumi/back"}, [](Desk& d) { d.playback().cmdBack_Click(); }},
    };
    OscDesk f;
    ASSERT_TRUE(f.started) << f.osc().errorString().toStdString();
    OscDesk twin(false);
    ASSERT_EQ(snapshot(*f.desk), snapshot(*twin.desk));
    for (const Case& c : cases) {
        const std::string name = c.message.join(' ').toStdString();
        const quint64 before = f.osc().executed();
        ASSERT_TRUE(oscsend(f.port, c.message)) << name;
        c.window(*twin.desk);
        ASSERT_TRUE(waitUntil([&] { return f.osc().executed() > before; })) << name;
        EXPECT_TRUE(waitUntil([&] {
            return !f.desk->playback().fading() && !twin.desk->playback().fading()
                   && snapshot(*f.desk) == snapshot(*twin.desk);
        })) << name;
    }
    EXPECT_EQ(f.osc().refused(), 0u) << f.osc().lastRefusal().toStdString();
}

TEST(OscControl, MalformedPacketsChangeNothing)
{
    QByteArray truncated = oscPacket("/lumi/gm", {0.5f});
    truncated.chop(4);
    const std::vector<std::pair<const char*, QByteArray>> table = {
        {"garbage", QByteArray("\x01\x02\x03\x04", 4)},
        {"truncated", truncated},
        {"gm out of range", oscPacket("/lumi/gm", {7.0f})},
        {"blackout as text", oscPacket("/lumi/blackout", {std::string("1")})},
        {"channel beyond the desk", oscPacket("/lumi/channel/17", {1.0f})},
        {"cue not in the list", oscPacket("/lumi/cue/load", {std::string("9")})},
        {"bundle", QByteArray("#bundle\0", 8) + QByteArray(8, '\0') + QByteArray("\0\0\0\x0c", 4) + oscPacket("/lumi/go")},
        {"oversized", QByteArray(4000, '/')},
        {"unknown", oscPacket("/lumi/go/now")},
    };
    OscDesk f;
    ASSERT_TRUE(f.started);
    const DeskSnapshot before = snapshot(*f.desk);
    for (const auto& [name, packet] : table) {
        const quint64 refused = f.osc().refused();
        sendRaw(f.port, packet);
        EXPECT_TRUE(waitUntil([&] { return f.osc().refused() > refused; })) << name;
        EXPECT_EQ(snapshot(*f.desk), before) << name;
    }
    // The console still answers.
    ASSERT_TRUE(oscsend(f.port, {"/lumi/gm", "f", "0"}));
    EXPECT_TRUE(waitUntil([&] { return f.desk->console().state().grandMaster == 255; }));
}

TEST(OscControl, SendersOutsideTheAllowListChangeNothing)
{
    OscDesk f(true, "192.0.2.0/24");
    ASSERT_TRUE(f.started);
    const DeskSnapshot before = snapshot(*f.desk);
    ASSERT_TRUE(oscsend(f.port, {"/lumi/blackout", "i", "1"}));
    ASSERT_TRUE(waitUntil([&] { return f.osc().refused() == 1; }));
    EXPECT_EQ(snapshot(*f.desk), before);
    EXPECT_TRUE(f.osc().lastRefusal().contains("not allowed"));

    OscDesk g(true, "127.0.0.0/8");
    ASSERT_TRUE(g.started);
    ASSERT_TRUE(oscsend(g.port, {"/lumi/blackout", "i", "1"}));
    EXPECT_TRUE(waitUntil([&] { return g.desk->console().state().blackout != kFalse; }));
}

TEST(OscControl, RepliesToACommandWhenAskedTo)
{
    OscDesk f(true, {}, true);
    ASSERT_TRUE(f.started);
    QUdpSocket peer;
    ASSERT_TRUE(peer.bind(QHostAddress::LocalHost, 0));
    peer.writeDatagram(oscPacket("/lumi/cmd", {std::string("1/5@50")}), QHostAddress::LocalHost, f.port);
    ASSERT_TRUE(waitUntil([&] { return peer.hasPendingDatagrams(); }));
    const QByteArray reply = peer.receiveDatagram().data();
    EXPECT_TRUE(reply.startsWith(QByteArray("/lumi/cmd\0\0\0,s\0\0", 16))) << reply.toHex().constData();
}

// Levels waiting on the console's thread keep only their latest value; other commands keep
// their order; the queue is bounded.
TEST(OscControl, AFloodCoalescesAndTheQueueIsBounded)
{
    HeadlessDesk d(16);
    auto input = std::make_unique<FakeOscInput>();
    FakeOscInput* in = input.get();
    OscControl osc(d.console, *d.play, *d.cues, d.texts, std::move(input));
    OscSettings s;
    s.enabled = true;
    ASSERT_TRUE(osc.apply(s));
    for (int i = 0; i <= 1000; ++i)
        in->deliver(oscPacket("/lumi/gm", {i / 1000.0f}));
    in->deliver(oscPacket("/lumi/blackout", {1}));
    in->deliver(oscPacket("/lumi/cut"));
    in->deliver(oscPacket("/lumi/blackout", {0})); // after the cut: runs after it
    EXPECT_EQ(osc.largestQueue(), 4);
    ASSERT_TRUE(waitUntil([&] { return osc.executed() == 4; }));
    EXPECT_EQ(d.state().grandMaster, 0) << "the latest level wins";
    EXPECT_EQ(d.state().blackout, kFalse);

    for (int i = 0; i < 1000; ++i)
        in->deliver(oscPacket("/lumi/cue/load", {std::string("9")}));
    EXPECT_EQ(osc.largestQueue(), OscControl::kMaxQueued);
    EXPECT_EQ(osc.dropped(), static_cast<quint64>(1000 - OscControl::kMaxQueued));
    ASSERT_TRUE(waitUntil([&] { return osc.executed() == 4 + OscControl::kMaxQueued; }));
}

// 100 000 datagrams from a child process: the console's thread keeps running its timers,
// and the message after the flood takes effect.
TEST(OscControl, AFloodOfPacketsLeavesTheConsoleResponsive)
{
    OscDesk f;
    ASSERT_TRUE(f.started);
    std::vector<QByteArray> packets;
    for (int i = 0; i < 100; ++i) {
        packets.push_back(oscPacket("/lumi/gm", {i / 100.0f}));
        packets.push_back(oscPacket(("/lumi/channel/" + std::to_string(i % 16 + 1)).c_str(), {i / 100.0f}));
        packets.push_back(oscPacket("/lumi/sub/1", {i / 100.0f}));
        packets.push_back(oscPacket("/lumi/blackout", {i % 2}));
    }
    constexpr int kPackets = 100000;
    const pid_t child = startOscSender(f.port, packets, kPackets, 30);
    ASSERT_GE(child, 0);
    int ticks = 0;
    qint64 longestGapMs = 0;
    QElapsedTimer gap;
    gap.start();
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        longestGapMs = std::max(longestGapMs, gap.restart());
    });
    timer.start(10);
    QElapsedTimer flood;
    flood.start();
    int status = 0;
    const bool childDone = waitUntil([&] { return waitpid(child, &status, WNOHANG) == child; }, 60000);
    if (!childDone) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    const qint64 floodMs = flood.elapsed();
    ASSERT_TRUE(childDone);
    EXPECT_GT(ticks, 0) << "the console's timers ran during the flood";
    EXPECT_LE(f.osc().largestQueue(), OscControl::kMaxQueued);

    // The message after the flood takes effect.
    ASSERT_TRUE(oscsend(f.port, {"/lumi/fade", "f", "42"}));
    EXPECT_TRUE(waitUntil([&] { return f.desk->runTexts().txtRate() == "42"; }, 20000));
    std::printf("OSC flood: %d packets sent in %lld ms; received %llu, executed %llu, dropped %llu, "
                "largest queue %d, console timer ticks %d (10 ms timer, longest gap %lld ms)\n",
                kPackets, static_cast<long long>(floodMs), static_cast<unsigned long long>(f.osc().received()),
                static_cast<unsigned long long>(f.osc().executed()), static_cast<unsigned long long>(f.osc().dropped()),
                f.osc().largestQueue(), ticks, static_cast<long long>(longestGapMs));
}

// oscdump, liblo's own receiver, subscribes through oscsend and is sent the live cue, the
// next cue and the grand master as they change.
TEST(OscControl, SubscribersAreSentTheLiveAndNextCueAndTheGrandMaster)
{
    OscDesk f;
    ASSERT_TRUE(f.started);
    quint16 dumpPort = 0;
    {
        QUdpSocket probe;
        ASSERT_TRUE(probe.bind(QHostAddress::LocalHost, 0));
        dumpPort = probe.localPort();
    }
    QProcess dump;
    dump.start("oscdump", {"-L", QString::number(dumpPort)});
    ASSERT_TRUE(dump.waitForStarted(10000));
    QByteArray seen;
    auto read = [&] { seen += dump.readAllStandardOutput(); return seen; };
    ASSERT_TRUE(oscsend(f.port, {"/lumi/subscribe", "i", QString::number(dumpPort)}));
    ASSERT_TRUE(waitUntil([&] { return f.osc().subscriberCount() == 1; }));
    // oscdump may still be opening its port: move the grand master until it reports one.
    bool gmSeen = false;
    for (int i = 0; i < 50 && !gmSeen; ++i) {
        f.desk->console().operatorMovedGrandMaster(i % 2 ? 0 : 51);
        gmSeen = waitUntil([&] { return read().contains("/lumi/gm f"); }, 200);
    }
    ASSERT_TRUE(gmSeen) << seen.constData();

    f.desk->playback().cmdCut_Click(); // Scene B is live now: cue 2 live, cue 3 loaded next
    EXPECT_TRUE(waitUntil([&] { return read().contains("/lumi/live s \"2\""); }, 5000)) << seen.constData();
    EXPECT_TRUE(waitUntil([&] { return read().contains("/lumi/next s \"3\""); }, 5000)) << seen.constData();
    ASSERT_TRUE(oscsend(f.port, {"/lumi/gm", "f", "0.25"}));
    EXPECT_TRUE(waitUntil([&] { return read().contains("/lumi/gm f 0.25"); }, 5000)) << seen.constData();
    dump.kill();
    dump.waitForFinished(5000);
}
