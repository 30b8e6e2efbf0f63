// The sACN source over real UDP (unicast on loopback): packets, sequence numbers and the
// goodbye when output stops. Multicast groups are checked on the recording sender only.

#include "NetTestSupport.h"

#include "network/Sacn.h"

#include <gtest/gtest.h>

using namespace lumi;
using namespace lumi::test;

TEST(SacnSource, UnicastPacketsCarryTheFrameAndCountUp)
{
    LoopbackPeer receiver(loopback(21, 3), sacn::kPort);
    ASSERT_TRUE(receiver.ok());
    SacnSource source(std::make_unique<UdpSender>());
    SacnSource::Settings s;
    s.cid.fill(0x5A);
    s.universe = 7;
    s.unicast = loopback(21, 3);
    source.configure(s);
    EXPECT_EQ(source.destination(), loopback(21, 3));

    DmxFrame frame;
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<uint8_t>(i);
    source.sendFrame(frame);
    frame[0] = 200;
    source.sendFrame(frame);
    source.stop();
    source.stop(); // a second stop says nothing more
    ASSERT_TRUE(receiver.waitFor(5));
    waitUntil([] { return false; }, 50);
    ASSERT_EQ(receiver.received.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const auto& bytes = receiver.received[i].bytes;
        ASSERT_EQ(bytes.size(), 638u);
        const auto m = sacn::parseDataPacket(bytes);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->sequence, i + 1);
        EXPECT_EQ(m->universe, 7);
        EXPECT_EQ(m->priority, 100);
        EXPECT_EQ(m->sourceName, "Lumivardenix");
        EXPECT_EQ(m->cid, s.cid);
        EXPECT_EQ(m->options, i < 2 ? 0 : sacn::kOptionTerminated);
        EXPECT_EQ(m->data[0], i == 0 ? 0 : 200);
        EXPECT_EQ(m->data[511], 255);
    }
}

TEST(SacnSource, MulticastGoesToTheUniversesGroupAndSequenceWraps)
{
    auto rec = std::make_unique<RecordingSender>();
    RecordingSender* sent = rec.get();
    SacnSource source(std::move(rec));
    SacnSource::Settings s;
    s.universe = 0x0102;
    source.configure(s);
    EXPECT_EQ(source.destination(), 0xEFFF0102u);
    for (int i = 0; i < 260; ++i)
        source.sendFrame({});
    const auto all = sent->sent();
    ASSERT_EQ(all.size(), 260u);
    EXPECT_EQ(all[0].ipv4, 0xEFFF0102u);
    EXPECT_EQ(all[0].port, 5568);
    EXPECT_EQ(all[254].bytes[111], 255);
    EXPECT_EQ(all[255].bytes[111], 0); // sequence numbers wrap as receivers expect
    EXPECT_EQ(all[256].bytes[111], 1);
    // A universe out of range is held to 1..63999.
    s.universe = 0;
    source.configure(s);
    EXPECT_EQ(source.settings().universe, 1);
}

TEST(SacnSource, StopWithoutFramesSendsNothing)
{
    auto rec = std::make_unique<RecordingSender>();
    RecordingSender* sent = rec.get();
    SacnSource source(std::move(rec));
    source.stop();
    EXPECT_TRUE(sent->sent().empty());
}
