#include "network/artnet.h"

#include "state/ConsoleState.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <algorithm>

namespace lumi {

namespace {

bool isLoopback(uint32_t ipv4)
{
    return (ipv4 >> 24) == 127;
}

bool isLocalAddress(uint32_t ipv4)
{
    if (isLoopback(ipv4))
        return true;
    for (const QHostAddress& a : QNetworkInterface::allAddresses()) {
        bool ok = false;
        if (a.toIPv4Address(&ok) == ipv4 && ok)
            return true;
    }
    return false;
}

const char* const kLongName = "Lumivardenix [lighting console]";
const char* const kNodeReport = "#0001 [0000] Lumivardenix sends one universe";

} // namespace

ArtNetNode::ArtNetNode(ConsoleState& state, std::unique_ptr<DatagramSender> sender, QObject* parent)
    : QObject(parent), state_(state), sender_(std::move(sender))
{
    ARTSocket.setObjectName("ARTSocket");
    pollTimer_.setInterval(kPollIntervalMs);
    clock_.start();
    connect(&ARTSocket, &QUdpSocket::readyRead, this, &ArtNetNode::readPending);
    connect(&pollTimer_, &QTimer::timeout, this, [this] {
        forgetSilentNodes();
        sendArtPoll();
    });
}

ArtNetNode::~ArtNetNode()
{
    disableArtNet();
}

void ArtNetNode::setAddresses(const Addresses& a)
{
    bind_ = a.bind;
    destination_ = a.destination;
    nodeIp_ = a.nodeIp;
}

void ArtNetNode::setUniverse(int universe)
{
    artNetUniverse = std::clamp(universe, 0, artnet::kMaxUniverse);
}

int ArtNetNode::bindArtNet()
{
    if (ARTSocket.state() != QAbstractSocket::UnconnectedState)
        ARTSocket.close();
    // Shared, so that another Art-Net program on this computer can hold port 6454 too.
    if (!ARTSocket.bind(bind_, artnet::kPort, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        bindError_ = ARTSocket.errorString();
        return 0;
    }
    bindError_.clear();
    return 1;
}

int ArtNetNode::enableArtNet()
{
    if (bindArtNet() != 1) {
        enabled_ = false;
        state_.artNetEnabled = kFalse;
        pollTimer_.stop();
        return 0;
    }
    enabled_ = true;
    state_.artNetEnabled = kTrue;
    sendArtPoll();
    pollTimer_.start();
    return 1;
}

void ArtNetNode::disableArtNet()
{
    pollTimer_.stop();
    ARTSocket.close();
    enabled_ = false;
    state_.artNetEnabled = kFalse;
    bool had = false;
    {
        std::lock_guard lock(mutex_);
        had = !nodes_.empty();
        nodes_.clear();
    }
    if (had)
        emit nodesChanged();
}

void ArtNetNode::sendFrame(const DmxFrame& frame)
{
    copyArtNetLevels(frame);
    artnet::Slots data;
    {
        std::lock_guard lock(mutex_);
        data = artNetOutput;
    }
    sendArtDmx(artNetUniverse.load(), data);
}

void ArtNetNode::copyArtNetLevels(const DmxFrame& frame)
{
    std::lock_guard lock(mutex_);
    std::copy(frame.begin(), frame.end(), artNetOutput.begin());
}

int ArtNetNode::sendArtDmx(int universe, const artnet::Slots& data)
{
    // Sequence numbers run 1..255; 0 would tell receivers that sequencing is off.
    uint8_t seq = sequence_.load();
    seq = seq >= 255 ? 1 : static_cast<uint8_t>(seq + 1);
    sequence_ = seq;
    const auto packet = artnet::buildArtDmx(seq, universe, data);
    const std::vector<uint32_t> to = targets();
    if (to.empty())
        return 0;
    bool all = true;
    for (uint32_t ip : to)
        all = sender_->sendTo(ip, artnet::kPort, packet) && all;
    return all ? 1 : 0;
}

std::vector<uint32_t> ArtNetNode::targets() const
{
    std::vector<uint32_t> out;
    const int u = artNetUniverse.load();
    {
        std::lock_guard lock(mutex_);
        for (const ArtNetNodeInfo& n : nodes_) {
            if (!n.controller && std::find(n.universes.begin(), n.universes.end(), u) != n.universes.end() &&
                std::find(out.begin(), out.end(), n.ipv4) == out.end())
                out.push_back(n.ipv4);
        }
    }
    if (out.empty() && destination_.load() != 0)
        out.push_back(destination_.load());
    return out;
}

std::vector<ArtNetNodeInfo> ArtNetNode::nodes() const
{
    std::lock_guard lock(mutex_);
    return nodes_;
}

void ArtNetNode::readPending()
{
    // A bounded number per wake-up keeps the console responsive under a flood; whatever is
    // left is read on the next turn of the event loop.
    int n = 0;
    while (ARTSocket.hasPendingDatagrams() && n < kMaxDatagramsPerWakeUp) {
        const QNetworkDatagram d = ARTSocket.receiveDatagram(2048);
        ++n;
        const QByteArray bytes = d.data();
        bool ok = false;
        const uint32_t from = d.senderAddress().toIPv4Address(&ok);
        handleArtNetDatagram({reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size())},
                             ok ? from : 0);
    }
    if (ARTSocket.hasPendingDatagrams())
        QTimer::singleShot(0, this, &ArtNetNode::readPending);
}

void ArtNetNode::handleArtNetDatagram(std::span<const uint8_t> datagram, uint32_t fromIpv4)
{
    ++received_;
    const std::optional<uint16_t> op = artnet::opCodeOf(datagram);
    if (!op) {
        ++ignored_;
        return;
    }
    switch (*op) {
    case artnet::kOpPoll:
        if (enabled_ && fromIpv4 != 0)
            sendArtPollReply(fromIpv4);
        else
            ++ignored_;
        return;
    case artnet::kOpPollReply:
        if (auto reply = artnet::parseArtPollReply(datagram))
            takePollReply(*reply, fromIpv4);
        else
            ++ignored_;
        return;
    case artnet::kOpDmx:
        // The console is the source of its universe. Taking another controller's levels (or
        // its own, looped back from a broadcast) into the output between two mixes would
        // make the rig flicker between two sources, so received levels are not used.
        ++ignored_;
        return;
    default:
        ++ignored_;
        return;
    }
}

uint32_t ArtNetNode::nodeAddressFor(uint32_t pollerIpv4) const
{
    bool ok = false;
    const uint32_t bound = bind_.toIPv4Address(&ok);
    if (ok && bound != 0)
        return bound;
    // The address of the interface whose network the poller is on (the narrowest network
    // where several hold it, as a route would choose). The poller's own address is
    // skipped: a controller on this computer must hear of the console's address, not its
    // own (it takes a reply from its own address for its own and drops it).
    uint32_t best = 0;
    int bestPrefix = -1;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        if (!(iface.flags() & QNetworkInterface::IsUp))
            continue;
        for (const QNetworkAddressEntry& e : iface.addressEntries()) {
            const uint32_t ip = e.ip().toIPv4Address(&ok);
            const int prefix = e.prefixLength();
            if (!ok || ip == pollerIpv4 || prefix <= 0 || prefix > 32 || prefix <= bestPrefix)
                continue;
            const uint32_t mask = prefix == 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> prefix);
            if ((ip & mask) == (pollerIpv4 & mask)) {
                best = ip;
                bestPrefix = prefix;
            }
        }
    }
    if (best != 0)
        return best;
    if (isLoopback(pollerIpv4))
        return 0x7F000001;
    return nodeIp_.load();
}

void ArtNetNode::sendArtPollReply(uint32_t pollerIpv4)
{
    artnet::PollReplyFields f;
    const uint32_t own = nodeAddressFor(pollerIpv4);
    artNetNodeAddress = artnet::nodeAddressBytes(own);
    f.nodeAddress = artNetNodeAddress;
    f.universe = artNetUniverse.load();
    f.shortName = kNetworkSourceName;
    f.longName = kLongName;
    f.nodeReport = kNodeReport;
    const auto packet = artnet::buildArtPollReply(f);
    // The reply leaves from the address it gives. Left to itself the system would pick the
    // poller's own address when both are on this computer, and a controller takes what
    // seems to come from itself for its own reply and drops it.
    qint64 n = -1;
    if (own != 0 && own != pollerIpv4 && isLocalAddress(own))
        n = sendFromAddress(static_cast<int>(ARTSocket.socketDescriptor()), own, pollerIpv4, artnet::kPort, packet);
    if (n < 0)
        n = ARTSocket.writeDatagram(reinterpret_cast<const char*>(packet.data()), packet.size(), QHostAddress(pollerIpv4),
                                    artnet::kPort);
    // A failed send is dropped quietly: the poller asks again in a few seconds.
    if (n == static_cast<qint64>(packet.size()))
        ++repliesSent_;
}

void ArtNetNode::sendArtPoll()
{
    const uint32_t to = destination_.load();
    if (!enabled_ || to == 0)
        return;
    const auto packet = artnet::buildArtPoll();
    ARTSocket.writeDatagram(reinterpret_cast<const char*>(packet.data()), packet.size(), QHostAddress(to),
                            artnet::kPort);
}

void ArtNetNode::takePollReply(const artnet::PollReply& reply, uint32_t fromIpv4)
{
    // The datagram's source is where the node is; the address inside is what it believes.
    const uint32_t ip = fromIpv4 != 0 ? fromIpv4 : reply.ipv4;
    if (ip == 0)
        return;
    {
        std::lock_guard lock(mutex_);
        // The console's own answer to its own poll, looped back: not a node.
        if (reply.shortName == kNetworkSourceName && reply.style == artnet::kStyleController && isLocalAddress(ip))
            return;
        auto it = std::find_if(nodes_.begin(), nodes_.end(), [&](const ArtNetNodeInfo& n) { return n.ipv4 == ip; });
        if (it == nodes_.end()) {
            if (static_cast<int>(nodes_.size()) >= kMaxNodes)
                return;
            nodes_.push_back({ip, {}, {}, {}, false, 0});
            it = nodes_.end() - 1;
            it->lastSeenMs = clock_.elapsed();
        } else if (reply.bindIndex <= 1 || clock_.elapsed() - it->lastSeenMs > kPollIntervalMs / 2) {
            // A node with several bound ports answers once per port: gather their universes
            // within one poll, start afresh on the next.
            it->universes.clear();
        }
        it->controller = reply.style == artnet::kStyleController;
        it->shortName = QString::fromLatin1(reply.shortName.data(), static_cast<qsizetype>(reply.shortName.size()));
        it->longName = QString::fromLatin1(reply.longName.data(), static_cast<qsizetype>(reply.longName.size()));
        for (int u : reply.outputUniverses) {
            if (std::find(it->universes.begin(), it->universes.end(), u) == it->universes.end())
                it->universes.push_back(u);
        }
        it->lastSeenMs = clock_.elapsed();
    }
    emit nodesChanged();
}

void ArtNetNode::forgetSilentNodes()
{
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        const qint64 now = clock_.elapsed();
        const auto gone = std::remove_if(nodes_.begin(), nodes_.end(),
                                         [&](const ArtNetNodeInfo& n) { return now - n.lastSeenMs > kNodeTimeoutMs; });
        changed = gone != nodes_.end();
        nodes_.erase(gone, nodes_.end());
    }
    if (changed)
        emit nodesChanged();
}

} // namespace lumi
