// A short run of the DMX USB Pro soak: fades, cue loads and fader moves at 512 faders on the
// pseudo-terminal stand-in, with a widget that stops reading now and then. The long run is
// the soak tool in bench/soak.

#include "ProSoak.h"

#include <gtest/gtest.h>

using namespace lumi::test;

TEST(ProSoak, FadesAndCueLoadsAt512FadersReachTheWidgetWholeAndAsMixedWithoutAReconnect)
{
    ProSoak soak(/*stalls=*/true, /*seed=*/7);
    ASSERT_TRUE(soak.ok());
    const ProSoakResult r = soak.run(15);
    EXPECT_GT(r.gos, 0);
    EXPECT_GT(r.cueLoads, 0);
    EXPECT_GT(r.stalls, 0);
    EXPECT_GT(r.framesReceived, 100u);
    EXPECT_EQ(r.brokenMessages, 0);
    EXPECT_EQ(r.reconnects, 0u);
    EXPECT_EQ(r.otherMessages, 0u);
    EXPECT_EQ(r.foreignFrames, 0u);       // every frame carries the levels of a mix
    EXPECT_LE(r.framesWritten, r.mixes);   // never more frames than mixes
    EXPECT_TRUE(r.endsOnTheCurrentLevels);
}
