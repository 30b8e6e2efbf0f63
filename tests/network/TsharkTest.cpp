// Wireshark's own Art-Net and E1.31 dissectors read every packet the console sends: tshark
// captures on the loopback interface while the console sends to a peer on 127.0.41.3, then
// reads the capture back. Skipped where tshark is missing or may not capture.

#include "NetTestSupport.h"

#include "network/Sacn.h"
#include "network/artnet.h"
#include "state/ConsoleState.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lumi;
using namespace lumi::test;

namespace {

const QStringList kDissectorOptions = {"--enable-heuristic", "acn", "-o", "acn.dmx_enable:TRUE"};

DmxFrame mixerFrame(uint8_t seed)
{
    DmxFrame f;
    for (size_t i = 0; i < f.size(); ++i)
        f[i] = static_cast<uint8_t>(seed * 31 + i);
    return f;
}

QString hexOf(const DmxFrame& f)
{
    return QByteArray(reinterpret_cast<const char*>(f.data()), static_cast<qsizetype>(f.size())).toHex();
}

QString readBack(const QString& file, const QStringList& args)
{
    QProcess p;
    p.start("tshark", QStringList{"-r", file} + kDissectorOptions + args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

TEST(Tshark, DissectsEveryPacketTheConsoleSends)
{
    if (QStandardPaths::findExecutable("tshark").isEmpty())
        GTEST_SKIP() << "tshark is not installed (Debian package tshark; scripts/deps.sh installs it)";
    QTemporaryDir dir;
    const QString capture = dir.path() + "/console.pcapng";
    QProcess tshark;
    tshark.setProcessChannelMode(QProcess::SeparateChannels);
    tshark.start("tshark", {"-i", "lo", "-f", "udp and dst host 127.0.41.3 and (dst port 6454 or dst port 5568)", "-w",
                            capture, "-c", "12", "-a", "duration:60", "-q"});
    QByteArray err;
    const bool capturing = waitUntil([&] {
        err += tshark.readAllStandardError();
        return err.contains("Capture started") || tshark.state() == QProcess::NotRunning;
    }, 20000);
    if (!capturing || tshark.state() == QProcess::NotRunning) {
        tshark.kill();
        tshark.waitForFinished(5000);
        GTEST_SKIP() << "tshark cannot capture on the loopback interface here: " << err.toStdString();
    }

    waitUntil([] { return false; }, 2000); // the capture process is ready a little after it says so

    // The console: Art-Net to the peer (poll, three ArtDmx, a reply to the peer's poll) and
    // sACN unicast to the peer (three data packets, a universe discovery, three goodbyes).
    LoopbackPeer artPeer(loopback(41, 3), 6454);
    LoopbackPeer sacnPeer(loopback(41, 3), 5568);
    ASSERT_TRUE(artPeer.ok() && sacnPeer.ok());
    ConsoleState state;
    ArtNetNode node(state, std::make_unique<UdpSender>());
    ArtNetNode::Addresses a;
    a.bind = QHostAddress(loopback(41, 2));
    a.destination = loopback(41, 3);
    node.setAddresses(a);
    node.setUniverse(0x0123);
    ASSERT_EQ(node.enableArtNet(), 1);
    SacnSource sacn(std::make_unique<UdpSender>());
    SacnSource::Settings s;
    s.cid.fill(0x11);
    s.universe = 4321;
    s.unicast = loopback(41, 3);
    sacn.configure(s);
    for (uint8_t i = 0; i < 3; ++i) {
        node.sendFrame(mixerFrame(i));
        sacn.sendFrame(mixerFrame(i));
    }
    sacn.stop();
    artPeer.send(artnet::buildArtPoll(), loopback(41, 2), 6454);
    ASSERT_TRUE(artPeer.waitFor(5)); // poll, 3 ArtDmx, reply
    ASSERT_TRUE(sacnPeer.waitFor(7));
    // tshark stops by itself after the twelve packets.
    if (!tshark.waitForFinished(20000)) {
        tshark.terminate();
        tshark.waitForFinished(5000);
    }
    err += tshark.readAllStandardError();

    // Nothing malformed, no warnings.
    const QString verbose = readBack(capture, {"-V"});
    ASSERT_FALSE(verbose.isEmpty()) << err.toStdString() << " " << QFileInfo(capture).size();
    EXPECT_FALSE(verbose.contains("Malformed")) << verbose.toStdString();
    EXPECT_FALSE(verbose.contains("Expert Info (Warning")) << verbose.toStdString();
    EXPECT_FALSE(verbose.contains("Expert Info (Error")) << verbose.toStdString();
    // The reply, as Wireshark reads it: 15-bit Port-Addresses and the console's own address bound.
    EXPECT_TRUE(verbose.contains("Status2: 0x08, Port-Address size: 15bit Port-Address")) << verbose.toStdString();
    EXPECT_FALSE(verbose.contains("8bit Port-Address")) << verbose.toStdString();
    EXPECT_TRUE(verbose.contains("Bind IP Address: 127.0.41.2")) << verbose.toStdString();

    const QString table = readBack(capture, {"-T", "fields", "-E", "separator=;", "-e", "udp.srcport", "-e",
                                             "udp.dstport", "-e", "artnet.header.opcode", "-e", "artnet.output.universe",
                                             "-e", "artnet.output.length", "-e", "artnet.poll_reply.ip_address", "-e",
                                             "acn.dmx.universe", "-e", "acn.dmx.count", "-e", "acn.dmx.source_name", "-e",
                                             "acn.dmx.priority", "-e", "artnet.poll_reply.status2", "-e",
                                             "artnet.poll_reply.bind_ip_address", "-e", "artnet.poll_reply.node_report",
                                             "-e", "acn.dmx_vector", "-e", "udp.payload"});
    const QStringList rows = table.split('\n', Qt::SkipEmptyParts);
    int polls = 0, dmx = 0, replies = 0, sacnPackets = 0, discoveries = 0;
    for (const QString& row : rows) {
        SCOPED_TRACE(row.left(160).toStdString());
        const QStringList f = row.split(';');
        ASSERT_EQ(f.size(), 15);
        const QString payload = f[14];
        if (f[1] == "6454") {
            if (f[2] == "0x2000") {
                ++polls;
            } else if (f[2] == "0x5000") {
                EXPECT_EQ(f[3], "291"); // 0x0123
                EXPECT_EQ(f[4], "512");
                EXPECT_EQ(payload.mid(36), hexOf(mixerFrame(static_cast<uint8_t>(dmx))));
                ++dmx;
            } else if (f[2] == "0x2100") {
                EXPECT_EQ(f[5], "127.0.41.2");
                EXPECT_EQ(payload.size(), 239 * 2);
                EXPECT_EQ(f[10].toInt(nullptr, 0) & 0x08, 0x08) << f[10].toStdString(); // 15-bit Port-Address
                EXPECT_EQ(f[11], "127.0.41.2");
                EXPECT_TRUE(f[12].startsWith("#0001 [0001]")) << f[12].toStdString();
                ++replies;
            } else {
                ADD_FAILURE() << "unexpected Art-Net packet";
            }
        } else if (payload.size() == int(sacn::kDiscoverySize) * 2) {
            ASSERT_EQ(f[1], "5568");
            // Wireshark 4.0 lists the packet as ACN without decoding the extended layers (and
            // finds nothing malformed above): its vectors and list are read from the bytes.
            EXPECT_EQ(payload.mid(18 * 2, 8), "00000008");  // root: extended
            EXPECT_EQ(payload.mid(40 * 2, 8), "00000002");  // framing: universe discovery
            EXPECT_EQ(payload.mid(114 * 2, 8), "00000001"); // universe list
            EXPECT_TRUE(payload.endsWith("000010e1")) << payload.toStdString(); // page 0 of 0, universe 4321
            ++discoveries;
        } else {
            ASSERT_EQ(f[1], "5568");
            EXPECT_EQ(f[6], "4321");
            EXPECT_EQ(f[7], "513");
            EXPECT_EQ(f[8], "Lumivardenix");
            EXPECT_EQ(f[9], "100");
            EXPECT_EQ(payload.size(), 638 * 2);
            const int frameIndex = std::min(sacnPackets, 2); // the goodbyes carry the last frame
            EXPECT_EQ(payload.mid(126 * 2), hexOf(mixerFrame(static_cast<uint8_t>(frameIndex))));
            ++sacnPackets;
        }
    }
    EXPECT_EQ(polls, 1);
    EXPECT_EQ(dmx, 3);
    EXPECT_EQ(replies, 1);
    EXPECT_EQ(sacnPackets, 6);
    EXPECT_EQ(discoveries, 1);
}
