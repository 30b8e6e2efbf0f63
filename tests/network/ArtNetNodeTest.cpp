// The Art-Net node over real UDP on loopback: sending, polling, answering polls, discovery
// and unicast to the nodes found, and datagrams it must shrug off.

#include "NetTestSupport.h"

#include "network/artnet.h"
#include "state/ConsoleState.h"

#include <gtest/gtest.h>

#include <random>

using namespace lumi;
using namespace lumi::test;

namespace {

template <typename C>
std::vector<uint8_t> vec(const C& c)
{
    return std::vector<uint8_t>(c.begin(), c.end());
}

DmxFrame frameOf(uint8_t seed)
{
    DmxFrame f;
    for (size_t i = 0; i < f.size(); ++i)
        f[i] = static_cast<uint8_t>(seed + i * 3);
    return f;
}

// A node bound to 127.0.<net>.2 that sends to a peer at 127.0.<net>.3.
struct NodeOnLoopback {
    explicit NodeOnLoopback(int net, int universe = 0)
        : console(loopback(net, 2)), peer(loopback(net, 3), artnet::kPort),
          node(state, std::make_unique<UdpSender>())
    {
        ArtNetNode::Addresses a;
        a.bind = QHostAddress(console);
        a.destination = loopback(net, 3);
        a.nodeIp = console;
        node.setAddresses(a);
        node.setUniverse(universe);
    }
    ArtNetNodeInfo* find(uint32_t ip)
    {
        nodes = node.nodes();
        for (auto& n : nodes)
            if (n.ipv4 == ip)
                return &n;
        return nullptr;
    }

    uint32_t console;
    ConsoleState state;
    LoopbackPeer peer;
    ArtNetNode node;
    std::vector<ArtNetNodeInfo> nodes;
};

std::vector<uint8_t> pollReplyOf(uint32_t ip, const char* name, uint8_t net, uint8_t sub, std::vector<uint8_t> swOut,
                                 uint8_t style = 0)
{
    std::vector<uint8_t> b(239, 0);
    const char id[] = "Art-Net";
    std::copy(id, id + 8, b.begin());
    b[8] = 0x00;
    b[9] = 0x21;
    b[10] = uint8_t(ip >> 24); b[11] = uint8_t(ip >> 16); b[12] = uint8_t(ip >> 8); b[13] = uint8_t(ip);
    b[14] = 0x36; b[15] = 0x19;
    b[17] = 14;
    b[18] = net;
    b[19] = sub;
    for (size_t i = 0; i < 18 && name[i]; ++i)
        b[26 + i] = uint8_t(name[i]);
    b[200] = style;
    b[173] = uint8_t(swOut.size());
    for (size_t i = 0; i < swOut.size(); ++i) {
        b[174 + i] = 0x80;
        b[190 + i] = swOut[i];
    }
    return b;
}

} // namespace

TEST(ArtNetNode, EnablingBindsPollsAndMarksTheConsole)
{
    NodeOnLoopback t(11);
    ASSERT_TRUE(t.peer.ok());
    EXPECT_EQ(t.state.artNetEnabled, kFalse);
    ASSERT_EQ(t.node.enableArtNet(), 1);
    EXPECT_EQ(t.state.artNetEnabled, kTrue);
    EXPECT_EQ(t.node.ARTSocket.localPort(), 6454);
    ASSERT_TRUE(t.peer.waitFor(1));
    const auto& poll = t.peer.received[0];
    EXPECT_EQ(poll.bytes, vec(artnet::buildArtPoll()));
    EXPECT_EQ(poll.fromPort, 6454); // polls leave from the Art-Net port
    t.node.disableArtNet();
    EXPECT_EQ(t.state.artNetEnabled, kFalse);
}

TEST(ArtNetNode, SharesThePortWithAnotherArtNetProgram)
{
    // Another program holds 6454 on the same address, shared as Art-Net programs do.
    QUdpSocket other;
    ASSERT_TRUE(other.bind(QHostAddress(loopback(12, 2)), 6454, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint));
    NodeOnLoopback t(12);
    EXPECT_EQ(t.node.bindArtNet(), 1) << t.node.bindError().toStdString();
}

TEST(ArtNetNode, BindFailureLeavesArtNetOff)
{
    QUdpSocket exclusive; // a program that does not share the port
    ASSERT_TRUE(exclusive.bind(QHostAddress(loopback(13, 2)), 6454, QUdpSocket::DontShareAddress));
    NodeOnLoopback t(13);
    EXPECT_EQ(t.node.enableArtNet(), 0);
    EXPECT_EQ(t.state.artNetEnabled, kFalse);
    EXPECT_FALSE(t.node.bindError().isEmpty());
}

TEST(ArtNetNode, EveryFrameIsOneArtDmxWithSequenceNumbers)
{
    NodeOnLoopback t(14, 0x0105);
    ASSERT_TRUE(t.peer.ok());
    for (uint8_t i = 0; i < 3; ++i)
        t.node.sendFrame(frameOf(i));
    ASSERT_TRUE(t.peer.waitFor(3));
    for (uint8_t i = 0; i < 3; ++i) {
        const auto& d = t.peer.received[i].bytes;
        ASSERT_EQ(d.size(), 530u);
        const auto frame = frameOf(i);
        EXPECT_EQ(d, vec(artnet::buildArtDmx(uint8_t(i + 1), 0x0105, frame)));
    }
    EXPECT_EQ(t.node.artNetOutput, frameOf(2)); // the copy of the last refresh
}

TEST(ArtNetNode, SequenceRunsOneTo255AndStartsAgainAtOne)
{
    ConsoleState state;
    auto rec = std::make_unique<RecordingSender>();
    RecordingSender* sent = rec.get();
    ArtNetNode node(state, std::move(rec));
    ArtNetNode::Addresses a;
    a.destination = loopback(15, 3);
    node.setAddresses(a);
    for (int i = 0; i < 300; ++i)
        node.sendFrame({});
    const auto all = sent->sent();
    ASSERT_EQ(all.size(), 300u);
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].bytes[12], i % 255 + 1) << i;
        EXPECT_EQ(all[i].ipv4, loopback(15, 3));
        EXPECT_EQ(all[i].port, 6454);
    }
}

TEST(ArtNetNode, AnswersAPollWithItsAddressAndPort)
{
    NodeOnLoopback t(16, 7);
    ASSERT_EQ(t.node.enableArtNet(), 1);
    ASSERT_TRUE(t.peer.waitFor(1)); // the node's own poll
    t.peer.received.clear();
    const auto poll = artnet::buildArtPoll();
    t.peer.send(poll, t.console, 6454);
    ASSERT_TRUE(t.peer.waitFor(1));
    const auto& r = t.peer.received[0];
    ASSERT_EQ(r.bytes.size(), 239u);
    EXPECT_EQ(r.fromPort, 6454);
    EXPECT_EQ(std::vector<uint8_t>(r.bytes.begin() + 8, r.bytes.begin() + 16),
              (std::vector<uint8_t>{0x00, 0x21, 127, 0, 16, 2, 0x36, 0x19}));
    EXPECT_EQ(r.bytes[186], 7); // SwIn: the console's universe
    EXPECT_EQ(t.node.artNetNodeAddress, (std::array<uint8_t, 6>{127, 0, 16, 2, 0x36, 0x19}));
    EXPECT_EQ(t.node.pollRepliesSent(), 1u);
}

// A node bound to every address, polled by a controller holding another address of this
// computer on the same network: the reply names the console's address on that network and
// leaves from it. Left to the system it would leave from the poller's own address, and a
// controller drops what seems to come from itself. (In a private network namespace, where
// the two addresses can be added; skipped where that cannot be made.)
TEST(ArtNetNode, AnswersALocalPollerFromTheAddressItGives)
{
    const QString why = enterPrivateNetwork({{"addr", "add", "127.0.18.2/24", "dev", "lo"},
                                             {"addr", "add", "127.0.18.3/24", "dev", "lo"}});
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    ConsoleState state;
    ArtNetNode node(state, std::make_unique<UdpSender>());
    node.setUniverse(3);
    ASSERT_EQ(node.enableArtNet(), 1) << node.bindError().toStdString();
    LoopbackPeer poller(loopback(18, 3), 6454);
    ASSERT_TRUE(poller.ok());
    poller.send(artnet::buildArtPoll(), loopback(18, 2), 6454);
    ASSERT_TRUE(poller.waitFor(1));
    const auto& reply = poller.received[0];
    ASSERT_EQ(reply.bytes.size(), 239u);
    EXPECT_EQ(reply.from, QHostAddress(loopback(18, 2)));
    EXPECT_EQ(reply.fromPort, 6454);
    EXPECT_EQ(std::vector<uint8_t>(reply.bytes.begin() + 10, reply.bytes.begin() + 14),
              (std::vector<uint8_t>{127, 0, 18, 2}));
}

TEST(ArtNetNode, NodesThatOutputTheUniverseGetUnicast)
{
    NodeOnLoopback t(17, 0x0231);
    LoopbackPeer dimmers(loopback(17, 4), 6454);  // outputs the console's universe on its second port
    LoopbackPeer other(loopback(17, 5), 6454);    // outputs another universe
    LoopbackPeer desk(loopback(17, 6), 6454);     // another console on the same universe
    ASSERT_TRUE(dimmers.ok() && other.ok() && desk.ok());
    ASSERT_EQ(t.node.enableArtNet(), 1);
    ASSERT_TRUE(t.peer.waitFor(1));
    dimmers.send(pollReplyOf(loopback(17, 4), "Dimmers", 2, 3, {0x00, 0x01}), t.console, 6454);
    other.send(pollReplyOf(loopback(17, 5), "Movers", 0, 0, {0x01}), t.console, 6454);
    desk.send(pollReplyOf(loopback(17, 6), "Other desk", 2, 3, {0x01}, artnet::kStyleController), t.console, 6454);
    ASSERT_TRUE(waitUntil([&] { return t.node.nodes().size() == 3; }));
    EXPECT_TRUE(t.find(loopback(17, 6))->controller);
    ASSERT_NE(t.find(loopback(17, 4)), nullptr);
    EXPECT_EQ(t.find(loopback(17, 4))->shortName, "Dimmers");
    EXPECT_EQ(t.find(loopback(17, 4))->universes, (std::vector<int>{0x0230, 0x0231}));
    EXPECT_EQ(t.find(loopback(17, 5))->universes, (std::vector<int>{0x0001}));
    EXPECT_EQ(t.node.targets(), (std::vector<uint32_t>{loopback(17, 4)}));

    t.peer.received.clear();
    t.node.sendFrame(frameOf(9));
    ASSERT_TRUE(dimmers.waitFor(1));
    EXPECT_EQ(dimmers.received[0].bytes.size(), 530u);
    QCoreApplication::processEvents();
    EXPECT_TRUE(other.received.empty());
    EXPECT_TRUE(desk.received.empty());
    EXPECT_TRUE(t.peer.received.empty()); // no broadcast fallback while a node answers

    // Its own answer, looped back from a broadcast poll, does not make the console a node.
    t.node.sendArtPollReply(t.console);
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(t.node.nodes().size(), 3u);
    t.node.disableArtNet();
    EXPECT_TRUE(t.node.nodes().empty());
    EXPECT_EQ(t.node.targets(), (std::vector<uint32_t>{loopback(17, 3)}));
}

TEST(ArtNetNode, ReceivedLevelsDoNotOverwriteTheOutput)
{
    NodeOnLoopback t(18, 0);
    ASSERT_EQ(t.node.enableArtNet(), 1);
    t.state.dmxLevels.fill(40);
    artnet::Slots loud;
    loud.fill(255);
    const auto dmx = artnet::buildArtDmx(1, 0, loud);
    t.peer.send(dmx, t.console, 6454);
    ASSERT_TRUE(waitUntil([&] { return t.node.datagramsIgnored() >= 1; }));
    DmxFrame expected;
    expected.fill(40);
    EXPECT_EQ(t.state.dmxLevels, expected);
}

TEST(ArtNetNode, AFloodOfGarbageLeavesItAnsweringAndItsOutputUnchanged)
{
    NodeOnLoopback t(19, 3);
    ASSERT_EQ(t.node.enableArtNet(), 1);
    ASSERT_TRUE(t.peer.waitFor(1));
    LoopbackPeer flooder(loopback(19, 9), 0);
    ASSERT_TRUE(flooder.ok());

    std::mt19937 rng(20261212);
    std::vector<uint8_t> junk(600);
    const char id[] = "Art-Net";
    constexpr int kDatagrams = 100000;
    QElapsedTimer clock;
    clock.start();
    int sent = 0;
    for (; sent < kDatagrams && clock.elapsed() < 60000; ++sent) {
        const size_t n = rng() % junk.size();
        for (size_t i = 0; i < n; ++i)
            junk[i] = uint8_t(rng());
        if (sent % 2 == 0 && n >= 10) { // half look like Art-Net with odd OpCodes and lengths
            std::copy(id, id + 8, junk.begin());
            junk[8] = uint8_t(rng() % 3 == 0 ? 0x00 : rng());
            junk[9] = uint8_t(rng() % 3 == 0 ? 0x50 : rng());
        }
        flooder.send(std::span(junk.data(), n), t.console, 6454);
        if (sent % 500 == 0)
            QCoreApplication::processEvents();
    }
    EXPECT_EQ(sent, kDatagrams);
    waitUntil([] { return false; }, 200);
    EXPECT_GT(t.node.datagramsReceived(), 0u);
    EXPECT_EQ(t.state.dmxLevels, DmxFrame{});

    // Still answering, and sending the same levels to the same place.
    t.peer.received.clear();
    t.peer.send(artnet::buildArtPoll(), t.console, 6454);
    ASSERT_TRUE(t.peer.waitFor(1, 5000));
    EXPECT_EQ(t.peer.received[0].bytes.size(), 239u);
    t.peer.received.clear();
    t.node.sendFrame(frameOf(5));
    ASSERT_TRUE(t.peer.waitFor(1));
    EXPECT_EQ(std::vector<uint8_t>(t.peer.received[0].bytes.begin() + 18, t.peer.received[0].bytes.end()),
              vec(frameOf(5)));
}
