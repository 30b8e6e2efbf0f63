// sACN (E1.31) data packets byte for byte, and the reader that checks every layer.

#include "network/SacnPackets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace lumi::sacn;

namespace {

SourceFields sample()
{
    SourceFields f;
    for (int i = 0; i < 16; ++i)
        f.cid[static_cast<size_t>(i)] = static_cast<uint8_t>(0xA0 + i);
    f.sourceName = "Lumivardenix";
    f.priority = 100;
    f.sequence = 42;
    f.universe = 0x0203;
    return f;
}

Slots ramp()
{
    Slots s;
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<uint8_t>(255 - i % 256);
    return s;
}

} // namespace

TEST(SacnDataPacket, LayersByteForByte)
{
    const auto p = buildDataPacket(sample(), ramp());
    ASSERT_EQ(p.size(), 638u);
    struct Field {
        size_t offset;
        std::vector<uint8_t> bytes;
    };
    const Field fields[] = {
        {0, {0x00, 0x10, 0x00, 0x00}},                                        // preamble, postamble
        {4, {'A', 'S', 'C', '-', 'E', '1', '.', '1', '7', 0, 0, 0}},          // ACN packet identifier
        {16, {0x72, 0x6E}},                                                   // root: flags, length 622
        {18, {0, 0, 0, 4}},                                                   // VECTOR_ROOT_E131_DATA
        {22, {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF}},
        {38, {0x72, 0x58}},                                                   // framing: length 600
        {40, {0, 0, 0, 2}},                                                   // VECTOR_E131_DATA_PACKET
        {108, {100, 0, 0, 42, 0, 0x02, 0x03}},                                // priority, sync, sequence, options, universe
        {115, {0x72, 0x0B, 0x02, 0xA1, 0x00, 0x00, 0x00, 0x01, 0x02, 0x01, 0x00}}, // DMP: 523, set property, 513 values, start code
    };
    for (const Field& fd : fields) {
        SCOPED_TRACE(fd.offset);
        EXPECT_EQ(std::vector<uint8_t>(p.begin() + fd.offset, p.begin() + fd.offset + fd.bytes.size()), fd.bytes);
    }
    std::vector<uint8_t> name(64, 0);
    std::memcpy(name.data(), "Lumivardenix", 12);
    EXPECT_EQ(std::vector<uint8_t>(p.begin() + 44, p.begin() + 108), name);
    const Slots data = ramp();
    EXPECT_EQ(std::memcmp(p.data() + 126, data.data(), 512), 0);
}

TEST(SacnDataPacket, LongSourceNameKeepsItsTerminatingZero)
{
    SourceFields f = sample();
    f.sourceName = std::string(100, 'x');
    const auto p = buildDataPacket(f, {});
    EXPECT_EQ(p[44 + 62], 'x');
    EXPECT_EQ(p[44 + 63], 0);
}

TEST(SacnDataPacket, MulticastGroupOfAUniverse)
{
    const struct {
        int universe;
        uint32_t group;
    } cases[] = {{1, 0xEFFF0001}, {255, 0xEFFF00FF}, {256, 0xEFFF0100}, {0x1234, 0xEFFF1234}, {63999, 0xEFFFF9FF}};
    for (const auto& c : cases)
        EXPECT_EQ(multicastAddress(c.universe), c.group) << c.universe;
}

TEST(SacnDataPacket, ReadBackAsSent)
{
    SourceFields f = sample();
    f.options = kOptionTerminated;
    const auto p = buildDataPacket(f, ramp());
    const auto m = parseDataPacket(p);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->cid, f.cid);
    EXPECT_EQ(m->sourceName, "Lumivardenix");
    EXPECT_EQ(m->priority, 100);
    EXPECT_EQ(m->sequence, 42);
    EXPECT_EQ(m->options, kOptionTerminated);
    EXPECT_EQ(m->universe, 0x0203);
    EXPECT_EQ(m->startCode, 0);
    ASSERT_EQ(m->data.size(), 512u);
    EXPECT_EQ(m->data[0], 255);
}

TEST(SacnDataPacket, ReaderRefusesBrokenLayers)
{
    const auto good = buildDataPacket(sample(), ramp());
    struct Case {
        const char* what;
        size_t offset;
        uint8_t value;
    };
    const Case cases[] = {
        {"preamble", 1, 0x11},        {"identifier", 6, 'X'},     {"root flags", 16, 0x62},
        {"root length", 17, 0x6F},    {"root vector", 21, 8},     {"framing length", 39, 0x59},
        {"framing vector", 43, 1},    {"universe 0", 113, 0},     {"DMP vector", 117, 1},
        {"address type", 118, 0xA2},  {"first address", 120, 1}, {"increment", 122, 2},
        {"value count", 124, 0x02},
    };
    for (const Case& c : cases) {
        auto bad = good;
        bad[c.offset] = c.value;
        if (std::string(c.what) == "universe 0")
            bad[114] = 0;
        EXPECT_FALSE(parseDataPacket(bad)) << c.what;
    }
    for (size_t size : {0u, 10u, 125u, 126u, 637u}) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + size);
        EXPECT_FALSE(parseDataPacket(cut)) << size;
    }
}
