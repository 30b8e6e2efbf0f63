// Any datagram at the Art-Net port: the node's handler (and the readers it uses) must take
// it without reading past its end, crashing or changing the console's output.

#include "network/ArtNetPackets.h"
#include "network/artnet.h"
#include "state/ConsoleState.h"

#include <QCoreApplication>
#include <cstdlib>

namespace {

struct Node {
    Node()
    {
        lumi::ArtNetNode::Addresses a;
        a.bind = QHostAddress(QStringLiteral("127.0.201.2")); // replies stay on loopback
        a.destination = 0;                                   // and no polls go anywhere
        node.setAddresses(a);
        node.enableArtNet();
    }
    lumi::ConsoleState state;
    lumi::ArtNetNode node{state, std::make_unique<lumi::RecordingSender>()};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "artnet_fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static Node n;

    const std::span<const uint8_t> d(data, size);
    n.node.handleArtNetDatagram(d, 0x7FC90203); // from 127.0.201.3
    if (auto dmx = lumi::artnet::parseArtDmx(d)) {
        volatile uint8_t sink = 0;
        for (uint8_t b : dmx->data)
            sink = sink ^ b;
    }
    lumi::artnet::parseArtPollReply(d);
    if (n.state.dmxLevels != lumi::DmxFrame{})
        std::abort(); // received levels never reach the output
    if (n.node.nodes().size() > static_cast<size_t>(lumi::ArtNetNode::kMaxNodes))
        std::abort();
    return 0;
}
