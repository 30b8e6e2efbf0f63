// Cost of one refresh of each network output on the output side: the Art-Net node (copy,
// ArtDmx built, target list read, one datagram handed to a real UDP socket on loopback) and
// the sACN source (packet built and sent unicast on loopback), and the node's handling of a
// garbage datagram, the cost a flood at port 6454 puts on the console per datagram.

#include "network/Sacn.h"
#include "network/artnet.h"
#include "state/ConsoleState.h"

#include <benchmark/benchmark.h>

#include <random>

using namespace lumi;

namespace {

constexpr uint32_t kSink = 0x7F005103; // 127.0.81.3: nobody listens, the datagrams are dropped there

void BM_ArtNetRefresh(benchmark::State& st)
{
    ConsoleState state;
    ArtNetNode node(state, std::make_unique<UdpSender>());
    ArtNetNode::Addresses a;
    a.destination = kSink;
    node.setAddresses(a);
    DmxFrame frame{};
    uint8_t v = 0;
    for (auto _ : st) {
        frame[0] = ++v;
        node.sendFrame(frame);
    }
}
BENCHMARK(BM_ArtNetRefresh);

void BM_SacnRefresh(benchmark::State& st)
{
    SacnSource source(std::make_unique<UdpSender>());
    SacnSource::Settings s;
    s.unicast = kSink;
    source.configure(s);
    DmxFrame frame{};
    uint8_t v = 0;
    for (auto _ : st) {
        frame[0] = ++v;
        source.sendFrame(frame);
    }
}
BENCHMARK(BM_SacnRefresh);

void BM_ArtNetGarbageDatagram(benchmark::State& st)
{
    ConsoleState state;
    ArtNetNode node(state, std::make_unique<RecordingSender>());
    std::mt19937 rng(7);
    std::vector<std::vector<uint8_t>> junk(256);
    for (auto& j : junk) {
        j.resize(rng() % 600);
        for (auto& b : j)
            b = uint8_t(rng());
        if (j.size() >= 10) {
            const char id[] = "Art-Net";
            std::copy(id, id + 8, j.begin());
        }
    }
    size_t i = 0;
    for (auto _ : st) {
        node.handleArtNetDatagram(junk[i++ & 255], kSink);
    }
}
BENCHMARK(BM_ArtNetGarbageDatagram);

} // namespace
