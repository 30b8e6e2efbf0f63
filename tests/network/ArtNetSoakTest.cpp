// A short soak on a busy Art-Net network in private namespaces (tests/soak): a second
// controller sending 88 ArtDmx a second and polling, twenty nodes answering every poll, olad
// taking the console's universe. The console reads at most one datagram per wake-up of its
// socket, as a console busy elsewhere does, so that many wake-ups end with datagrams still
// waiting (the case that once left it deaf for good). Every poll is answered and olad gets its
// unicast every second. scripts/artnet-soak.sh runs the same for minutes.

#include "ArtNetSoak.h"

#include <gtest/gtest.h>

#include <cstdio>

TEST(ArtNetSoak, ABusyNetworkForEighteenSecondsLeavesNoPollUnansweredAndOladFed)
{
    const lumi::soak::Report r = lumi::soak::runArtNetSoak(18, 1);
    if (!r.skipped.isEmpty())
        GTEST_SKIP() << r.skipped.toStdString();
    ASSERT_TRUE(r.failed.isEmpty()) << r.failed.toStdString();
    std::printf("%s\n", r.text().toUtf8().constData());
    EXPECT_GE(r.controllerPolls, 5);
    EXPECT_EQ(r.controllerPollsAnswered, r.controllerPolls);
    EXPECT_GE(r.controllerDmxSent, 18 * 88 * 9 / 10);
    EXPECT_GE(r.nodePollsFromConsole, 4);
    EXPECT_EQ(r.fewestNodesListed, 21); // twenty nodes and olad, from 5 s on
    EXPECT_EQ(r.secondsWithoutUnicastToOlad, 0);
    for (size_t s = 2; s < r.unicastToOladPerSecond.size(); ++s)
        EXPECT_GT(r.unicastToOladPerSecond[s], 0) << "no unicast to olad in second " << s;
    EXPECT_GT(r.oladUpdates, 0);
    EXPECT_LT(r.oladLargestGapMs, 1000);
    EXPECT_TRUE(r.passed()) << r.text().toStdString();
}
