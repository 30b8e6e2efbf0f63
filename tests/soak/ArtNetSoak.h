#pragma once
// A busy Art-Net network in private network namespaces, for as long as asked: the console's
// Art-Net node sending its universe at 20 Hz, olad as a node that takes the universe, a
// second controller broadcasting two universes at 44 Hz each (88 ArtDmx a second) and polling
// every 3 s, and twenty nodes answering every poll. It measures whether every poll of the
// other controller was answered, and whether olad kept receiving the console's unicast.
//
// Used by the soak tool (scripts/artnet-soak.sh, minutes) and by a short test. Needs root,
// iproute2 and olad; the process moves itself into a namespace of its own for good.

#include <QString>
#include <cstdint>
#include <vector>

namespace lumi::soak {

struct Report {
    QString skipped;              // why it could not run (no root, no olad); empty when it ran
    QString failed;               // a setting-up step that failed; empty when it ran
    int seconds = 0;
    int readBound = 0;            // 0: the console's own
    // The second controller.
    int controllerDmxSent = 0;
    int controllerPolls = 0;          // polls sent at least 3 s before the end
    int controllerPollsAnswered = 0;  // of those, answered by the console
    // The twenty nodes.
    int nodePollsFromConsole = 0;     // the console's polls they heard
    int nodeRepliesSent = 0;
    int nodeDmxFromConsole = 0;       // the console's ArtDmx they received
    // The console.
    uint64_t consoleDatagramsReceived = 0;
    uint64_t consolePollReplies = 0;
    int consoleLargestReadBatch = 0;
    int consoleFramesSent = 0;
    int fewestNodesListed = -1;       // after the first 5 s, sampled every second
    int secondsWithoutUnicastToOlad = 0; // after the first 5 s, by the console's own targets
    // olad's side.
    std::vector<int> unicastToOladPerSecond; // the console's ArtDmx sent to olad's address, each second
    int oladUpdates = 0;              // changes of the universe olad recorded
    int oladLargestGapMs = -1;        // the longest time olad recorded no change
    bool passed() const;
    QString text() const;
};

// Runs the soak for the given number of seconds (5 at least). A read bound above 0 lowers the
// number of datagrams the console reads per wake-up of its socket (as a console whose
// event loop is busy elsewhere sees it: more wake-ups end with datagrams still waiting).
Report runArtNetSoak(int seconds, int readBound = 0);

} // namespace lumi::soak
