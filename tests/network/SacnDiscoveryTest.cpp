// Universe discovery over a real network: the console multicasts from one private network
// namespace through a veth pair into another, where a receiver that joined the discovery
// group 239.255.250.214 hears it, and tshark, capturing on the receiving end, dissects every
// packet without fault. The clock of the discovery rhythm is turned by hand; the packets
// are real.

#include "NetTestSupport.h"

#include "network/Sacn.h"

#include <QNetworkInterface>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lumi;
using namespace lumi::test;

namespace {

constexpr uint32_t kConsoleIp = 0x0A1F0001;  // 10.31.0.1, the console's end of the veth pair

struct Capture {
    QProcess tshark;
    ~Capture()
    {
        if (tshark.state() != QProcess::NotRunning) {
            tshark.kill();
            tshark.waitForFinished(5000);
        }
    }
};

} // namespace

TEST(SacnDiscovery, MulticastToTheDiscoveryGroupEveryTenSecondsAndDissectedCleanly)
{
    for (const char* tool : {"ip", "tshark"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            GTEST_SKIP() << tool << " is not installed (Debian packages iproute2 and tshark; scripts/deps.sh installs them)";
    const QString why = enterPrivateNetwork({{"link", "add", "lumisa", "type", "veth", "peer", "name", "lumisb"},
                                             {"addr", "add", "10.31.0.1/24", "dev", "lumisa"},
                                             {"link", "set", "lumisa", "up"}});
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    OtherNetwork receiverSide;
    ASSERT_TRUE(receiverSide.ok());
    QString out;
    ASSERT_EQ(runProgram("ip", {"link", "set", "lumisb", "netns", receiverSide.pid()}, &out), 0) << out.toStdString();
    for (const QStringList& args : {QStringList{"link", "set", "lo", "up"}, QStringList{"addr", "add", "10.31.0.2/24", "dev", "lumisb"},
                                    QStringList{"link", "set", "lumisb", "up"}})
        ASSERT_EQ(receiverSide.ip(args), QString());

    // The receiving side: a socket in the discovery group, and tshark on the veth's end.
    QTemporaryDir dir;
    const QString file = dir.path() + "/discovery.pcapng";
    std::unique_ptr<LoopbackPeer> receiver;
    Capture capture;
    bool joined = false;
    ASSERT_TRUE(receiverSide.within([&] {
        receiver = std::make_unique<LoopbackPeer>(0, sacn::kPort); // every address of that side
        QNetworkInterface lumisb = QNetworkInterface::interfaceFromName("lumisb");
        joined = receiver->ok() && receiver->socket.joinMulticastGroup(QHostAddress(sacn::kDiscoveryAddress), lumisb);
        capture.tshark.start("tshark", {"-i", "lumisb", "-f", "udp port 5568", "-w", file, "-c", "10", "-a",
                                        "duration:60", "-q"});
    }));
    ASSERT_TRUE(joined) << receiver->socket.errorString().toStdString();
    QByteArray err;
    ASSERT_TRUE(waitUntil([&] {
        err += capture.tshark.readAllStandardError();
        return err.contains("Capture started") || capture.tshark.state() == QProcess::NotRunning;
    }, 20000));
    ASSERT_NE(capture.tshark.state(), QProcess::NotRunning) << err.toStdString();
    waitUntil([] { return false; }, 1500); // tshark captures a moment after it says so

    // The console: sACN by multicast, universe 3, leaving by its end of the veth pair. Frames
    // at 0, 5, 10 and 20 s of its clock; then output stops.
    SacnSource source(std::make_unique<UdpSender>(kConsoleIp));
    int64_t now = 1000;
    source.setClock([&] { return now; });
    SacnSource::Settings s;
    s.cid.fill(0x31);
    s.universe = 3;
    s.interfaceIp = kConsoleIp;
    source.configure(s);
    DmxFrame frame{};
    for (int64_t at : {0, 5000, 10000, 20000}) {
        now = 1000 + at;
        frame[0] = static_cast<uint8_t>(at / 1000);
        source.sendFrame(frame);
    }
    source.stop();

    // Three discovery packets reached the group member: at 0, 10 and 20 s, from the console.
    ASSERT_TRUE(receiver->waitFor(3, 10000)) << receiver->received.size();
    waitUntil([] { return false; }, 300);
    ASSERT_EQ(receiver->received.size(), 3u); // the universe's own group was not joined
    for (const auto& d : receiver->received) {
        EXPECT_EQ(d.from.toIPv4Address(), kConsoleIp);
        ASSERT_EQ(d.bytes.size(), sacn::kDiscoverySize);
        EXPECT_EQ(d.bytes[21], 0x08); // root: extended
        EXPECT_EQ(d.bytes[43], 0x02); // framing: universe discovery
        EXPECT_EQ(d.bytes[117], 0x01); // universe list
        EXPECT_EQ(std::vector<uint8_t>(d.bytes.begin() + 118, d.bytes.end()), (std::vector<uint8_t>{0, 0, 0, 3}));
    }

    // tshark saw the four data packets, the three discovery packets and the three goodbyes.
    if (!capture.tshark.waitForFinished(20000)) {
        capture.tshark.terminate();
        capture.tshark.waitForFinished(5000);
    }
    auto readBack = [&](const QStringList& args) {
        QProcess p;
        p.start("tshark", QStringList{"-r", file, "--enable-heuristic", "acn", "-o", "acn.dmx_enable:TRUE"} + args);
        if (!p.waitForFinished(60000))
            p.kill();
        return QString::fromUtf8(p.readAllStandardOutput());
    };
    const QString verbose = readBack({"-V"});
    ASSERT_FALSE(verbose.isEmpty());
    EXPECT_FALSE(verbose.contains("Malformed")) << verbose.toStdString();
    EXPECT_FALSE(verbose.contains("Expert Info (Warning")) << verbose.toStdString();
    EXPECT_FALSE(verbose.contains("Expert Info (Error")) << verbose.toStdString();
    const QStringList rows = readBack({"-T", "fields", "-E", "separator=;", "-e", "ip.src", "-e", "ip.dst", "-e",
                                       "udp.dstport", "-e", "acn.dmx.universe", "-e", "acn.dmx.options", "-e", "udp.payload"})
                                 .split('\n', Qt::SkipEmptyParts);
    int data = 0, discoveries = 0, goodbyes = 0;
    for (const QString& row : rows) {
        SCOPED_TRACE(row.left(120).toStdString());
        const QStringList f = row.split(';');
        ASSERT_EQ(f.size(), 6);
        EXPECT_EQ(f[0], "10.31.0.1");
        EXPECT_EQ(f[2], "5568");
        if (f[5].size() == int(sacn::kDiscoverySize) * 2) {
            // Wireshark 4.0 names the extended root layer ACN without decoding its layers;
            // the list is read from the bytes.
            EXPECT_EQ(f[1], "239.255.250.214");
            EXPECT_EQ(f[5].mid(18 * 2, 8), "00000008");
            EXPECT_TRUE(f[5].endsWith("00000003"));
            ++discoveries;
        } else {
            EXPECT_EQ(f[1], "239.255.0.3");
            EXPECT_EQ(f[3], "3");
            (f[4].toInt(nullptr, 0) & 0x40 ? goodbyes : data)++;
        }
    }
    EXPECT_EQ(data, 4);
    EXPECT_EQ(discoveries, 3);
    EXPECT_EQ(goodbyes, 3);
}
