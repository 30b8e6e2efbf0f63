// The mixer's arithmetic, checked against the levels an operator expects to see.
#include "mixer/DmxOutput.h"
#include "state/Console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

using namespace lumi;

namespace {

// A desk of n faders with the one-to-one patch, everything at zero, grand master full.
class MixerTest : public ::testing::Test {
protected:
    void SetUp() override { layout(16); }
    void layout(int n)
    {
        auto& s = console.state();
        s.numChannels = static_cast<int16_t>(n);
        for (int k = 0; k < kDmxSlots; ++k)
            s.softPatch[k] = static_cast<int16_t>(k + 1);
        console.resetDesk();
    }
    void sceneA(int fader, int percent) { console.state().sliderChan[fader] = static_cast<int16_t>(100 - percent); }
    void sceneB(int fader, int percent)
    {
        console.state().sliderChan[console.numChannels() + fader] = static_cast<int16_t>(100 - percent);
    }
    Submaster& sub(int j, int level, int channelPercent, int fader = 0)
    {
        Submaster& s = console.state().submasters[j];
        s.level = static_cast<int16_t>(level);
        s.contents[fader] = static_cast<int16_t>(channelPercent);
        return s;
    }
    int mix(int fader = 0)
    {
        console.updateLevels();
        return console.state().dmxLevels[fader];
    }
    Console console;
};

TEST_F(MixerTest, FaderPercentGivesByteAndMonitorText)
{
    const struct {
        int percent, byte, shown;
    } table[] = {{100, 255, 100}, {99, 252, 98}, {75, 191, 74}, {50, 127, 49}, {40, 102, 40},
                 {25, 63, 24},    {10, 25, 9},   {1, 2, 0},     {0, 0, 0}};
    for (const auto& row : table) {
        sceneA(0, row.percent);
        EXPECT_EQ(mix(), row.byte) << row.percent << " %";
        EXPECT_EQ(console.state().outLevel[0], row.byte);
        EXPECT_EQ(console.state().outPercent[0], row.shown) << row.percent << " %";
    }
}

TEST_F(MixerTest, CrossfaderBlendsTheScenes)
{
    const struct {
        int xfader, a, b, byte;
    } table[] = {{128, 100, 0, 126}, {128, 0, 100, 128}, {128, 100, 100, 255}, {0, 100, 100, 255},
                 {255, 100, 100, 255}, {77, 100, 100, 255}, {255, 100, 30, 76}, {0, 30, 100, 76}};
    for (const auto& row : table) {
        console.setCrossfader(row.xfader);
        sceneA(0, row.a);
        sceneB(0, row.b);
        EXPECT_EQ(mix(), row.byte) << "x=" << row.xfader << " A=" << row.a << " B=" << row.b;
    }
}

TEST_F(MixerTest, GrandMasterScalesScenesAndSubmasters)
{
    sceneA(0, 100);
    for (auto [g, byte] : {std::pair{64, 191}, {128, 127}, {255, 0}, {0, 255}}) {
        console.setGrandMaster(g);
        EXPECT_EQ(mix(), byte) << "grand master " << g;
    }
    sceneA(0, 0);
    sub(0, 255, 100);
    console.setGrandMaster(128);
    EXPECT_EQ(mix(), 127);
}

TEST_F(MixerTest, SubmastersTakeTheHighestLevel)
{
    for (auto [level, byte] : {std::pair{255, 255}, {128, 127}, {2, 3}, {1, 0}}) {
        sub(0, level, 100);
        EXPECT_EQ(mix(), byte) << "submaster level " << level;
    }
    sub(0, 255, 60);
    sceneA(0, 30);
    EXPECT_EQ(mix(), 153); // the submaster beats the scene's 76
    sceneA(0, 80);
    EXPECT_EQ(mix(), 204); // the scene beats the submaster
    // Only submasters in use count.
    sceneA(0, 0);
    sub(0, 0, 0);
    sub(20, 255, 100);
    EXPECT_EQ(mix(), 0);
}

TEST_F(MixerTest, IndependentSubmasterDecidesItsChannelsAlone)
{
    sceneA(0, 100);
    sub(0, 0, 100).independent = 1;
    EXPECT_EQ(mix(), 0); // held at its own level, even at zero

    // Of two independent submasters the higher index wins, whatever the levels.
    sub(0, 255, 100).independent = 1;
    sub(1, 0, 100).independent = 1;
    EXPECT_EQ(mix(), 0);

    // Neither the grand master nor the scenes touch an overridden channel ...
    // (The override is rounded once, straight to a byte: 128, where a plain submaster
    // at the same level gives 127.)
    sub(1, 128, 100).independent = 1;
    console.setGrandMaster(255);
    EXPECT_EQ(mix(), 128);
    // ... but blackout does.
    console.setBlackout(true);
    EXPECT_EQ(mix(), 0);
    // A channel the submaster does not contain is mixed as usual.
    console.setBlackout(false);
    console.setGrandMaster(0);
    sceneA(1, 100);
    EXPECT_EQ(mix(1), 255);
}

TEST_F(MixerTest, ContentsOutsideThePercentRangeStayWithinAByte)
{
    sub(0, 255, 150);
    EXPECT_EQ(mix(), 255);
    EXPECT_EQ(console.state().outPercent[0], 100);
    sub(0, 255, 150).independent = 1;
    EXPECT_EQ(mix(), 255);
    sceneA(1, 100);
    sub(1, 255, -5, 1).independent = 1; // not above 0: no override, scene mixes
    EXPECT_EQ(mix(1), 255);
    sub(2, 255, -400, 2);
    EXPECT_EQ(mix(2), 0);
}

TEST_F(MixerTest, BlackoutZeroesPatchedSlotsOnlyAndKeepsColours)
{
    auto& s = console.state();
    sceneA(0, 100);
    mix();
    const auto coloursBefore = s.levelBoxColour;
    s.dmxLevels[100] = 77; // slot 101: patched to fader 101, which a 16-fader desk lacks
    s.softPatch[200] = 0;  // slot 201 patched to nothing
    s.dmxLevels[200] = 33;
    console.setCrossfader(255); // would turn Scene B live without blackout
    console.setBlackout(true);
    mix();
    EXPECT_EQ(s.dmxLevels[0], 0);
    EXPECT_EQ(s.outPercent[0], 0);
    EXPECT_EQ(s.dmxLevels[100], 77);
    EXPECT_EQ(s.dmxLevels[200], 33);
    EXPECT_EQ(s.levelBoxColour, coloursBefore);
}

TEST_F(MixerTest, SoftPatchCarriesOneFaderToSeveralSlots)
{
    auto& s = console.state();
    s.softPatch[300] = 1;
    s.softPatch[0] = 2; // fader 1 no longer drives slot 1
    sceneA(0, 100);
    sceneA(1, 50);
    mix();
    EXPECT_EQ(s.dmxLevels[300], 255);
    EXPECT_EQ(s.dmxLevels[0], 127);
    EXPECT_EQ(s.dmxLevels[1], 127);
    for (int k = 16; k < kDmxSlots; ++k)
        if (k != 300)
            ASSERT_EQ(s.dmxLevels[k], 0) << "slot " << k + 1 << " written by a 16-fader desk";
}

TEST_F(MixerTest, LevelBoxesMarkTheLiveScene)
{
    auto& s = console.state();
    const int n = console.numChannels();
    EXPECT_EQ(s.levelBoxColour[0], kLevelBoxColour);
    const struct {
        int xfader;
        uint32_t a, b;
    } table[] = {{4, kYellow, kWhite}, {5, kYellow, kWhite}, {251, kWhite, kYellow}, {250, kWhite, kYellow},
                 {0, kYellow, kWhite}};
    for (const auto& row : table) {
        console.setCrossfader(row.xfader);
        mix();
        EXPECT_EQ(s.levelBoxColour[n - 1], row.a) << "crossfader " << row.xfader;
        EXPECT_EQ(s.levelBoxColour[2 * n - 1], row.b) << "crossfader " << row.xfader;
    }
}

TEST_F(MixerTest, EveryMixHandsTheBufferOn)
{
    struct CountingOutput : DmxOutput {
        int sends = 0;
        void openDmxDevice() override {}
        void sendDmx() override { ++sends; }
        void closeDmxDevice() override {}
    } out;
    console.setOutput(&out);
    console.setBlackout(true);
    mix();
    console.setBlackout(false);
    console.setSlider(3, 20);
    console.setSlider(3, 20); // no change: no mix
    EXPECT_EQ(out.sends, 2);
    console.setOutput(nullptr);
}

} // namespace

namespace {

// The mixer's steps one by one, for a single fader, in double precision throughout.
int referenceByte(const ConsoleState& s, int i)
{
    if (s.blackout)
        return 0;
    const float gm = static_cast<float>((255.0 - s.grandMaster) / 255.0);
    const float h = static_cast<float>(s.xfader / 255.0);
    const float a = static_cast<float>((100 - s.sliderChan[i]) * 2.55);
    const float b = static_cast<float>((100 - s.sliderChan[s.numChannels + i]) * 2.55);
    double level = std::floor(static_cast<double>(h) * b + (1.0 - h) * a);
    double m = 0;
    bool overridden = false;
    double overrideValue = 0;
    for (int j = 0; j < s.numSubmasters; ++j) {
        const Submaster& sub = s.submasters[j];
        const double r = static_cast<float>(sub.level / 255.0);
        const double c = sub.contents[i];
        const double t = std::nearbyint(r * c);
        if (sub.independent == 1 && c > 0) {
            overridden = true;
            overrideValue = std::nearbyint(r * c * 2.55);
        }
        if (t > m)
            m = t;
    }
    m = std::nearbyint(m * 2.55);
    float v;
    if (overridden) {
        v = static_cast<float>(overrideValue);
    } else {
        if (m > level)
            level = m;
        v = static_cast<float>(gm * level);
    }
    return static_cast<int>(std::floor(std::clamp(v, 0.0f, 255.0f)));
}

TEST(MixerAgainstItsSteps, RandomDesksGiveTheSameBytes)
{
    std::mt19937 rng(20261212);
    Console console;
    auto& s = console.state();
    s.numChannels = 64;
    for (int k = 0; k < kDmxSlots; ++k)
        s.softPatch[k] = static_cast<int16_t>(k + 1);
    console.resetDesk();
    for (int round = 0; round < 300; ++round) {
        s.numSubmasters = static_cast<int16_t>(8 + rng() % 249);
        for (int j = 0; j < s.numSubmasters; ++j) {
            Submaster& sub = s.submasters[j];
            sub.level = static_cast<int16_t>(rng() % 4 == 0 ? 0 : rng() % 256);
            sub.independent = rng() % 40 == 0 ? 1 : 0;
            for (int i = 0; i < s.numChannels; ++i)
                sub.contents[i] = static_cast<int16_t>(rng() % 3 == 0 ? 0 : (rng() % 10 == 0 ? int(rng() % 400) - 150 : int(rng() % 101)));
        }
        for (auto& p : s.sliderChan)
            p = static_cast<int16_t>(rng() % 101);
        s.xfader = static_cast<int16_t>(rng() % 256);
        s.grandMaster = static_cast<int16_t>(rng() % 4 == 0 ? 0 : rng() % 256);
        console.updateLevels();
        for (int i = 0; i < s.numChannels; ++i)
            ASSERT_EQ(s.outLevel[i], referenceByte(s, i)) << "round " << round << " fader " << i + 1;
    }
}

TEST(MixerAgainstItsSteps, ProductsLandingOnAHalfRoundToEven)
{
    // Level 255 gives the factor 1: contents 0..100 land on whole numbers; level 128 gives
    // just over a half, so content 1 gives 0.50196... (rounds up) while a submaster whose
    // product is exactly x.5 rounds to even. Sweep every level against every content.
    Console console;
    auto& s = console.state();
    s.numChannels = 101;
    for (int k = 0; k < kDmxSlots; ++k)
        s.softPatch[k] = static_cast<int16_t>(k + 1);
    console.resetDesk();
    s.numSubmasters = 1;
    for (int level = 0; level <= 255; ++level) {
        s.submasters[0].level = static_cast<int16_t>(level);
        for (int i = 0; i < 101; ++i)
            s.submasters[0].contents[i] = static_cast<int16_t>(i);
        console.updateLevels();
        for (int i = 0; i < 101; ++i)
            ASSERT_EQ(s.outLevel[i], referenceByte(s, i)) << "level " << level << " content " << i;
    }
}

} // namespace
