// The Open Lighting Architecture daemon as a real peer: it receives the console's universe
// over Art-Net and over sACN, and its ArtPoll is answered.
//
// The test moves itself into a network namespace of its own, with the loopback interface
// and one bridge without ports (olad insists on an interface that is not loopback), so that
// nothing olad or the console sends can leave this process's private network. olad refuses
// to run as root; it runs as its own system user "olad" with a private configuration.
// Skipped where olad is missing or the namespace cannot be made.

#include "NetTestSupport.h"

#include "network/Sacn.h"
#include "network/artnet.h"
#include "state/ConsoleState.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <pwd.h>
#include <sched.h>
#include <unistd.h>

using namespace lumi;
using namespace lumi::test;

namespace {

constexpr uint32_t kOlaIp = 0x7F003C01; // 127.0.60.1, olad's interface
constexpr uint32_t kConsoleIp = 0x7F003C02; // 127.0.60.2, the console's address on the same bridge

bool writeFile(const QString& path, const QString& text)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    f.write(text.toUtf8());
    return true;
}

// The levels olad holds for a universe, as ola_recorder writes them ("<universe> <v>,<v>,...").
std::vector<int> recordedLevels(const QString& file, int universe)
{
    QFile f(file);
    std::vector<int> last;
    if (!f.open(QIODevice::ReadOnly))
        return last;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(' ');
        if (parts.size() != 2 || parts[0].toInt() != universe)
            continue;
        last.clear();
        for (const QByteArray& v : parts[1].split(','))
            last.push_back(v.toInt());
    }
    return last;
}

struct Olad {
    QTemporaryDir dir;
    QProcess daemon;
    ~Olad()
    {
        if (daemon.state() != QProcess::NotRunning) {
            daemon.terminate();
            if (!daemon.waitForFinished(5000)) {
                daemon.kill();
                daemon.waitForFinished(2000);
            }
        }
    }
};

} // namespace

TEST(OlaPeer, ReceivesTheUniverseOverArtNetAndSacnAndIsAnswered)
{
    for (const char* tool : {"olad", "ola_patch", "ola_artnet", "ola_recorder", "runuser", "ip"}) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            GTEST_SKIP() << tool << " is not installed (Debian packages ola and iproute2; scripts/deps.sh installs them)";
    }
    const passwd* user = getpwnam("olad");
    if (!user)
        GTEST_SKIP() << "the system user olad (made by the Debian package ola) is missing";
    const QString why = enterPrivateNetwork({{"link", "add", "lumi0", "type", "bridge"},
                                             {"link", "set", "lumi0", "addrgenmode", "none"},
                                             {"addr", "add", "127.0.60.1/24", "brd", "127.0.60.255", "dev", "lumi0"},
                                             {"addr", "add", "127.0.60.2/24", "brd", "127.0.60.255", "dev", "lumi0"},
                                             {"link", "set", "lumi0", "up"}});
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();

    // Addresses of 127.0.0.0/8 on an interface other than loopback need this to send at all
    // (olad's polls go to the bridge's broadcast address, which stays inside this namespace).
    for (const char* knob : {"/proc/sys/net/ipv4/conf/all/route_localnet", "/proc/sys/net/ipv4/conf/lumi0/route_localnet"})
        if (!writeFile(knob, "1\n"))
            GTEST_SKIP() << "cannot set " << knob;

    QString out;
    // The console, bound before olad so that olad gets the unicast to the shared port.
    ConsoleState state;
    ArtNetNode node(state, std::make_unique<UdpSender>(kConsoleIp));
    ArtNetNode::Addresses a;
    a.destination = kOlaIp;
    node.setAddresses(a);
    node.setUniverse(1);
    ASSERT_EQ(node.enableArtNet(), 1) << node.bindError().toStdString();
    SacnSource sacn(std::make_unique<UdpSender>(kConsoleIp));
    SacnSource::Settings s;
    s.cid.fill(0x42);
    s.universe = 2;
    s.unicast = kOlaIp;
    sacn.configure(s);

    // olad with only its Art-Net and E1.31 plugins, on 127.0.60.1.
    Olad ola;
    ASSERT_TRUE(ola.dir.isValid());
    const QString conf = ola.dir.path();
    for (const char* plugin : {"dummy", "espnet", "ftdidmx", "gpio", "karate", "kinet", "milinst", "nanoleaf", "opendmx",
                               "openpixelcontrol", "osc", "pathport", "renard", "sandnet", "shownet", "spi", "stageprofi",
                               "uartdmx", "usbdmx", "usbserial", "dmx4linux"})
        ASSERT_TRUE(writeFile(conf + "/ola-" + plugin + ".conf", "enabled = false\n"));
    ASSERT_TRUE(writeFile(conf + "/ola-artnet.conf", "enabled = true\nip = 127.0.60.1\nnet = 0\nsubnet = 0\n"
                                                     "short_name = OLA peer\nlong_name = OLA peer\n"
                                                     "always_broadcast = false\nuse_limited_broadcast = false\n"));
    ASSERT_TRUE(writeFile(conf + "/ola-e131.conf", "enabled = true\nip = 127.0.60.1\nignore_preview = true\n"
                                                   "input_ports = 2\noutput_ports = 2\n"));
    QDir d(conf);
    ::chmod(conf.toLocal8Bit().constData(), 0755);
    ASSERT_EQ(::chown(conf.toLocal8Bit().constData(), user->pw_uid, user->pw_gid), 0);
    for (const QString& f : d.entryList(QDir::Files))
        ASSERT_EQ(::chown(d.filePath(f).toLocal8Bit().constData(), user->pw_uid, user->pw_gid), 0);
    ola.daemon.setProcessChannelMode(QProcess::MergedChannels);
    ola.daemon.start("runuser", {"-u", "olad", "--", "olad", "-c", conf, "--no-http", "--no-register-with-dns-sd", "-l", "3"});
    ASSERT_TRUE(ola.daemon.waitForStarted(10000));
    QString devices;
    ASSERT_TRUE(waitUntil([&] {
        runProgram("ola_dev_info", {}, &devices, 5000);
        return devices.contains("ArtNet [127.0.60.1]") && devices.contains("E1.31");
    }, 20000)) << devices.toStdString() << QString::fromUtf8(ola.daemon.readAll()).toStdString();

    // Device 1 is Art-Net, device 2 E1.31 (the order olad installs them in). The Art-Net
    // input takes Art-Net universe 1 into olad's universe 1, the E1.31 input takes E1.31
    // universe 2 into olad's universe 2, and an Art-Net output on olad's universe 3 makes
    // olad poll for the nodes of Art-Net universe 3.
    ASSERT_EQ(runProgram("ola_patch", {"-d", "1", "-p", "0", "-i", "-u", "1"}, &out), 0) << out.toStdString();
    ASSERT_EQ(runProgram("ola_patch", {"-d", "2", "-p", "0", "-i", "-u", "2"}, &out), 0) << out.toStdString();

    DmxFrame levels{};
    levels[0] = 255;
    levels[1] = 128;
    levels[2] = 7;
    levels[511] = 200;
    const QString recording = ola.dir.path() + "/levels.show";
    QProcess recorder;
    recorder.start("ola_recorder", {"-r", recording, "-u", "1,2", "--duration", "3"});
    ASSERT_TRUE(recorder.waitForStarted(5000));
    QElapsedTimer clock;
    clock.start();
    while (recorder.state() != QProcess::NotRunning && clock.elapsed() < 15000) {
        node.sendFrame(levels); // one refresh of each output
        sacn.sendFrame(levels);
        waitUntil([] { return false; }, 50);
    }
    if (!recorder.waitForFinished(5000)) {
        recorder.terminate();
        recorder.waitForFinished(5000);
    }
    const std::vector<int> viaArtNet = recordedLevels(recording, 1);
    const std::vector<int> viaSacn = recordedLevels(recording, 2);
    ASSERT_EQ(viaArtNet.size(), 512u) << "olad did not report universe 1 (Art-Net)";
    ASSERT_EQ(viaSacn.size(), 512u) << "olad did not report universe 2 (sACN)";
    for (size_t i = 0; i < 512; ++i) {
        EXPECT_EQ(viaArtNet[i], levels[i]) << "Art-Net slot " << i + 1;
        EXPECT_EQ(viaSacn[i], levels[i]) << "sACN slot " << i + 1;
    }

    // olad polls once it sends a universe (an Art-Net output on olad's universe 3, Art-Net
    // universe 3): the console answers the poll.
    node.setUniverse(3);
    const uint64_t repliesBefore = node.pollRepliesSent();
    ASSERT_EQ(runProgram("ola_patch", {"-d", "1", "-p", "0", "-u", "3"}, &out), 0) << out.toStdString();
    EXPECT_TRUE(waitUntil([&] { return node.pollRepliesSent() > repliesBefore; }, 10000))
        << "no ArtPoll from olad was answered; datagrams received " << node.datagramsReceived();
    // The console lists olad among the nodes it found.
    ASSERT_FALSE(node.nodes().empty());
    EXPECT_EQ(node.nodes()[0].ipv4, kOlaIp);
    // And olad lists the console among the nodes of universe 3, by the address it gave.
    QString listed;
    EXPECT_TRUE(waitUntil([&] {
        runProgram("ola_artnet", {"-d", "1", "-u", "3"}, &listed, 5000);
        return listed.contains("127.0.60.2");
    }, 10000)) << "ola_artnet -d 1 -u 3 said: " << listed.toStdString();
}
