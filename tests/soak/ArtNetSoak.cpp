/*
 * Runs a timed Art-Net soak inside private Linux network namespaces joined by one bridge. The
 * console's ArtNetNode sits on the bridge; olad, a second controller and twenty simulated nodes
 * each get a namespace behind a veth pair. Three threads drive the controller, answer for the
 * nodes and sniff olad's link, each writing its own fields of the shared Report until the end
 * time. Meanwhile the Qt event loop sends the console's frames and samples its node list once a
 * second. Setup stops early with Report::skipped for missing tools or namespaces, or
 * Report::failed for setup errors; otherwise passed() judges the counts and text() prints them.
 */
#include "ArtNetSoak.h"

#include "NetTestSupport.h"
#include "network/ArtNetPackets.h"
#include "network/DatagramSender.h"
#include "network/artnet.h"
#include "state/ConsoleState.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <csignal>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumi::soak {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr uint32_t addr(int last) { return 0x0A4D0000u | uint32_t(last); } // 10.77.0.<last>
// Each party has a fixed address on the bridge; the nodes take 101 to 120.
constexpr uint32_t kConsole = addr(1);
constexpr uint32_t kOlad = addr(2);
constexpr uint32_t kController = addr(3);
constexpr uint32_t kBroadcast = addr(255);
constexpr int kFirstNode = 101;
constexpr int kNodes = 20;
constexpr int kUniverse = 1;
constexpr int kControllerRate = 88;     // two universes at 44 Hz
constexpr auto kControllerPollEvery = 3s;
// Samples taken before this many seconds are ignored, giving poll replies time to fill the
// console's node list.
constexpr int kWarmUpSeconds = 5;

// Formats a host-order address, most significant byte first, so addr(2) prints as 10.77.0.2.
QString dotted(uint32_t ip)
{
    return QString("%1.%2.%3.%4").arg(ip >> 24).arg((ip >> 16) & 255).arg((ip >> 8) & 255).arg(ip & 255);
}

// Succeeds only if the file opens truncated, every UTF-8 byte is written and the flush works.
bool writeFile(const QString& path, const QString& text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text.toUtf8()) == text.toUtf8().size() &&
           f.flush();
}

// A UDP socket on port 6454 of every address of the namespace it is made in.
int artNetSocket()
{
    // The zero-filled sin_addr binds the any-address. SO_BROADCAST lets the socket send to the
    // .255 address. Returns -1, with nothing left open, when the socket or bind fails.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(artnet::kPort);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The send is non-blocking and its result ignored, so a datagram the kernel cannot take at once is
// simply lost.
void sendTo(int fd, uint32_t ip, std::span<const uint8_t> bytes)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(ip);
    to.sin_port = htons(artnet::kPort);
    ::sendto(fd, bytes.data(), bytes.size(), MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

// One datagram within the time; its size (0 when none) and sender.
size_t receive(int fd, std::vector<uint8_t>& buf, int timeoutMs, uint32_t* from)
{
    // A negative timeout is clamped to 0, an immediate check. A datagram longer than buf is cut to
    // buf.size(), and from is written only when some bytes arrived.
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, std::max(0, timeoutMs)) <= 0)
        return 0;
    sockaddr_in src{};
    socklen_t len = sizeof src;
    const ssize_t n = ::recvfrom(fd, buf.data(), buf.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&src), &len);
    if (n <= 0)
        return 0;
    *from = ntohl(src.sin_addr.s_addr);
    return static_cast<size_t>(n);
}

// Goes negative once t has passed; callers clamp the result before using it as a poll timeout.
int msUntil(Clock::time_point t)
{
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(t - Clock::now()).count());
}

// Closes the descriptor at scope exit, so every early return in runArtNetSoak releases the sockets
// opened so far.
struct FdGuard {
    int fd = -1;
    ~FdGuard()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// On destruction a running child gets SIGTERM and up to 5 s to exit, then SIGKILL and 2 s more.
struct ProcessGuard {
    ProcessGuard()
    {
        // Should the soak itself be killed, its children end too.
        p.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    }
    QProcess p;
    ~ProcessGuard()
    {
        if (p.state() != QProcess::NotRunning) {
            p.terminate();
            if (!p.waitForFinished(5000)) {
                p.kill();
                p.waitForFinished(2000);
            }
        }
    }
};

// The second controller: ArtDmx on universes 5 and 6 by broadcast, 88 a second in all, and a
// poll every 3 s; a poll counts as answered when the console's reply comes before the next.
void runController(int fd, Clock::time_point end, Report& r)
{
    artnet::Slots levels{};
    std::vector<uint8_t> buf(2048);
    const auto poll = artnet::buildArtPoll();
    std::vector<std::pair<Clock::time_point, bool>> polls;
    // 1 s / 88 is about 11.4 ms between ArtDmx sends.
    const auto interval = std::chrono::duration_cast<Clock::duration>(1s) / kControllerRate;
    auto nextDmx = Clock::now();
    auto nextPoll = nextDmx + 1s;
    // Caps the sends at 88 per whole second of the run plus one second. A 60 s run allows 61 * 88
    // = 5368.
    const int maxDmx = static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(end - nextDmx).count() + 1) *
                       kControllerRate;
    // After the end, replies are still read for 1.5 s, so a reply to the last poll can count.
    const auto drainUntil = end + 1500ms;
    while (Clock::now() < drainUntil) {
        const auto now = Clock::now();
        // Sends come before polls and reads, and each one loops straight back. Because nextDmx
        // advances from its own schedule, not from now, a late loop catches up in a burst, bounded
        // by maxDmx.
        if (now < end && now >= nextDmx && r.controllerDmxSent < maxDmx) {
            levels[0] = static_cast<uint8_t>(r.controllerDmxSent);
            sendTo(fd, kBroadcast,
                   artnet::buildArtDmx(static_cast<uint8_t>(r.controllerDmxSent % 255 + 1), 5 + r.controllerDmxSent % 2, levels));
            ++r.controllerDmxSent;
            nextDmx += interval;
            continue;
        }
        if (now < end && now >= nextPoll) {
            sendTo(fd, kBroadcast, poll);
            polls.push_back({now, false});
            nextPoll += kControllerPollEvery;
            continue;
        }
        uint32_t from = 0;
        // After the end only the drain deadline matters. The timeout is at least 1 ms so the loop
        // never spins on zero.
        const auto wake = now < end ? std::min({nextDmx, nextPoll, drainUntil}) : drainUntil;
        const size_t n = receive(fd, buf, std::max(1, msUntil(wake)), &from);
        // Only a reply from the console's address counts, and it marks the newest poll, since an
        // earlier poll's window closed when the next was sent.
        if (n > 0 && from == kConsole && !polls.empty() && artnet::opCodeOf({buf.data(), n}) == artnet::kOpPollReply)
            polls.back().second = true;
    }
    r.controllerPolls = static_cast<int>(polls.size());
    r.controllerPollsAnswered = static_cast<int>(std::count_if(polls.begin(), polls.end(), [](auto& p) { return p.second; }));
}

// Twenty nodes behind one socket: every poll gets twenty replies, each from its node's own
// address, each saying it outputs the console's universe.
void runNodes(int fd, Clock::time_point end, Report& r)
{
    // The twenty replies are built once. Each carries its node's address as both node and bind
    // address, so the console can list them as separate nodes.
    std::vector<std::array<uint8_t, artnet::kArtPollReplySize>> replies;
    for (int i = 0; i < kNodes; ++i) {
        const uint32_t ip = addr(kFirstNode + i);
        artnet::PollReplyFields f;
        f.nodeAddress = artnet::nodeAddressBytes(ip);
        f.universe = kUniverse;
        f.shortName = "Soak node " + std::to_string(i + 1);
        f.longName = "Soak node " + std::to_string(i + 1) + " [one DMX output]";
        f.nodeReport = "#0001 [0000] ready";
        f.bindIp = ip;
        auto p = artnet::buildArtPollReply(f);
        p[174] = 0x80; // one output port
        p[200] = 0;    // StNode
        replies.push_back(p);
    }
    std::vector<uint8_t> buf(2048);
    const auto stopAt = end + 1500ms;
    while (Clock::now() < stopAt) {
        uint32_t from = 0;
        const size_t n = receive(fd, buf, std::max(1, msUntil(stopAt)), &from);
        if (n == 0)
            continue;
        const auto op = artnet::opCodeOf({buf.data(), n});
        // Any well-formed poll, from the controller or olad as well as the console, gets all
        // twenty replies sent back to its sender. Only the console's polls are counted.
        if (op == artnet::kOpPoll && artnet::parseArtPoll({buf.data(), n})) {
            if (from == kConsole)
                ++r.nodePollsFromConsole;
            for (int i = 0; i < kNodes; ++i)
                if (sendFromAddress(fd, addr(kFirstNode + i), from, artnet::kPort, replies[size_t(i)]) > 0)
                    ++r.nodeRepliesSent;
        } else if (op == artnet::kOpDmx && from == kConsole) {
            ++r.nodeDmxFromConsole;
        }
    }
}

// What crosses olad's end of its link: the console's ArtDmx to olad's own address, counted
// per second (a packet socket sees them whoever reads them after).
void runObserver(int fd, Clock::time_point start, Clock::time_point end, std::vector<int>& perSecond)
{
    // A SOCK_DGRAM packet socket delivers each frame without its link header, so buf starts at the
    // IPv4 header.
    std::vector<uint8_t> buf(2048);
    while (Clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, std::max(1, msUntil(end))) <= 0)
            continue;
        const ssize_t n = ::recv(fd, buf.data(), buf.size(), MSG_DONTWAIT);
        // 28 bytes is the smallest IPv4 header (20) plus the UDP header (8).
        if (n < 28)
            continue;
        const uint8_t* ipHeader = buf.data();
        // The header length is the low nibble in 32-bit words; the common 0x45 first byte gives 5
        // * 4 = 20.
        const size_t ihl = size_t(ipHeader[0] & 0x0F) * 4;
        if ((ipHeader[0] >> 4) != 4 || ipHeader[9] != IPPROTO_UDP || size_t(n) < ihl + 8 + 10)
            continue;
        // Source and destination are read big-endian into host order so they compare directly with
        // the constants.
        const uint32_t src = (uint32_t(ipHeader[12]) << 24) | (uint32_t(ipHeader[13]) << 16) | (uint32_t(ipHeader[14]) << 8) | ipHeader[15];
        const uint32_t dst = (uint32_t(ipHeader[16]) << 24) | (uint32_t(ipHeader[17]) << 16) | (uint32_t(ipHeader[18]) << 8) | ipHeader[19];
        const uint8_t* udp = ipHeader + ihl;
        const uint16_t dport = static_cast<uint16_t>((udp[2] << 8) | udp[3]);
        if (src != kConsole || dst != kOlad || dport != artnet::kPort)
            continue;
        if (artnet::opCodeOf({udp + 8, size_t(n) - ihl - 8}) != artnet::kOpDmx)
            continue;
        const auto second = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count();
        // A datagram is counted in the second since start in which it was read; anything past the
        // vector's end is dropped.
        if (second >= 0 && second < static_cast<long>(perSecond.size()))
            ++perSecond[size_t(second)];
    }
}

} // namespace

// Passes only when setup neither skipped nor failed and every threshold below holds.
bool Report::passed() const
{
    if (!skipped.isEmpty() || !failed.isEmpty())
        return false;
    bool unicastEverySecond = !unicastToOladPerSecond.empty();
    // Seconds 0 and 1 are left out, so the console has time to learn olad's address before unicast
    // is required.
    for (size_t s = 2; s < unicastToOladPerSecond.size(); ++s)
        unicastEverySecond = unicastEverySecond && unicastToOladPerSecond[s] > 0;
    // The console must answer every one of the controller's polls, must have polled the nodes
    // itself, and must list all 21 in every sample after warm-up. It must unicast to olad
    // throughout, and olad must record changes no more than 999 ms apart.
    return controllerPolls > 0 && controllerPollsAnswered == controllerPolls && nodePollsFromConsole > 0 &&
           fewestNodesListed == kNodes + 1 && secondsWithoutUnicastToOlad == 0 && unicastEverySecond &&
           oladUpdates > 0 && oladLargestGapMs >= 0 && oladLargestGapMs < 1000;
}

QString Report::text() const
{
    if (!skipped.isEmpty())
        return "skipped: " + skipped;
    if (!failed.isEmpty())
        return "could not set up: " + failed;
    // fewest stays -1 if the run has fewer than three seconds. total, unlike the per-second
    // figures, includes seconds 0 and 1.
    int fewest = -1, most = 0, total = 0;
    for (size_t s = 2; s < unicastToOladPerSecond.size(); ++s) {
        const int v = unicastToOladPerSecond[s];
        fewest = fewest < 0 ? v : std::min(fewest, v);
        most = std::max(most, v);
    }
    for (int v : unicastToOladPerSecond)
        total += v;
    QStringList t;
    t << QString("Art-Net soak, %1 s, %2 datagrams read per wake-up at most: %3")
             .arg(seconds)
             .arg(readBound > 0 ? readBound : ArtNetNode::kMaxDatagramsPerWakeUp)
             .arg(passed() ? "PASSED" : "FAILED");
    t << QString("second controller: %1 ArtDmx sent (%2 a second), %3 polls, %4 answered by the console")
             .arg(controllerDmxSent).arg(seconds > 0 ? double(controllerDmxSent) / seconds : 0, 0, 'f', 1)
             .arg(controllerPolls).arg(controllerPollsAnswered);
    t << QString("20 nodes: heard %1 polls of the console, sent %2 replies, received %3 ArtDmx of the console")
             .arg(nodePollsFromConsole).arg(nodeRepliesSent).arg(nodeDmxFromConsole);
    t << QString("console: %1 frames sent, %2 datagrams received, %3 poll replies sent, largest read batch %4, "
                 "fewest nodes listed %5 (of 21), %6 s without unicast to olad")
             .arg(consoleFramesSent).arg(consoleDatagramsReceived).arg(consolePollReplies).arg(consoleLargestReadBatch)
             .arg(fewestNodesListed).arg(secondsWithoutUnicastToOlad);
    t << QString("olad: %1 unicast ArtDmx from the console on its link (per second from 2 s on: fewest %2, most %3); "
                 "olad recorded %4 changes of the universe, longest gap %5 ms")
             .arg(total).arg(fewest).arg(most).arg(oladUpdates).arg(oladLargestGapMs);
    return t.join('\n');
}

Report runArtNetSoak(int seconds, int readBound)
{
    Report r;
    // Runs shorter than 5 s are lengthened to 5.
    r.seconds = std::max(5, seconds);
    for (const char* tool : {"olad", "ola_patch", "ola_dev_info", "ola_recorder", "runuser", "ip"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return r.skipped = QString(tool) + " is not installed (Debian packages ola and iproute2)", r;
    const passwd* user = getpwnam("olad");
    if (!user)
        return r.skipped = "the system user olad (made by the Debian package ola) is missing", r;
    // The console's own namespace gets the bridge and the .1 address; a non-empty reply explains
    // why it could not.
    const QString why = test::enterPrivateNetwork({{"link", "add", "lumisoak", "type", "bridge"},
                                                   {"addr", "add", "10.77.0.1/24", "brd", "10.77.0.255", "dev", "lumisoak"},
                                                   {"link", "set", "lumisoak", "up"}});
    if (!why.isEmpty())
        return r.skipped = why, r;

    // Three more namespaces, each with one end of a veth pair on the bridge.
    test::OtherNetwork oladNet, controllerNet, nodesNet;
    struct Side {
        test::OtherNetwork* net;
        QString name;
        QStringList addresses;
    };
    QStringList nodeAddresses;
    for (int i = 0; i < kNodes; ++i)
        nodeAddresses << dotted(addr(kFirstNode + i));
    const std::vector<Side> sides{{&oladNet, "olad", {dotted(kOlad)}},
                                  {&controllerNet, "ctl", {dotted(kController)}},
                                  {&nodesNet, "nodes", nodeAddresses}};
    for (const Side& s : sides) {
        if (!s.net->ok())
            return r.failed = "no namespace for " + s.name, r;
        QString out;
        // The lumis end stays on the bridge and the lumip end moves into the side's namespace. The
        // observer later binds to lumipolad, so the olad side's name must keep that form.
        const QString here = "lumis" + s.name, there = "lumip" + s.name;
        for (const QStringList& args : {QStringList{"link", "add", here, "type", "veth", "peer", "name", there},
                                        QStringList{"link", "set", there, "netns", s.net->pid()},
                                        QStringList{"link", "set", here, "master", "lumisoak"},
                                        QStringList{"link", "set", here, "up"}})
            if (test::runProgram("ip", args, &out) != 0)
                return r.failed = "ip " + args.join(' ') + ": " + out, r;
        QString e = s.net->ip({"link", "set", "lo", "up"});
        // The nodes side gets all twenty addresses on its one interface, so one socket bound to
        // the any-address receives for each of them.
        for (const QString& a : s.addresses)
            e += s.net->ip({"addr", "add", a + "/24", "brd", "10.77.0.255", "dev", there});
        e += s.net->ip({"link", "set", there, "up"});
        if (!e.isEmpty())
            return r.failed = e, r;
    }

    // olad with its Art-Net plugin alone, taking Art-Net universe 1 into its universe 1.
    QTemporaryDir dir;
    const QString conf = dir.path();
    // Each plugin listed is switched off in its own configuration file, leaving Art-Net as the
    // only device olad loads.
    for (const char* plugin : {"dummy", "e131", "espnet", "ftdidmx", "gpio", "karate", "kinet", "milinst", "nanoleaf",
                               "opendmx", "openpixelcontrol", "osc", "pathport", "renard", "sandnet", "shownet", "spi",
                               "stageprofi", "uartdmx", "usbdmx", "usbserial", "dmx4linux"})
        if (!writeFile(conf + "/ola-" + plugin + ".conf", "enabled = false\n"))
            return r.failed = "cannot write olad's configuration", r;
    if (!writeFile(conf + "/ola-artnet.conf", "enabled = true\nip = " + dotted(kOlad) +
                                                  "\nnet = 0\nsubnet = 0\nshort_name = OLA soak\nlong_name = OLA soak\n"
                                                  "always_broadcast = false\nuse_limited_broadcast = false\n"))
        return r.failed = "cannot write olad's configuration", r;
    ::chmod(conf.toLocal8Bit().constData(), 0755);
    // olad runs as the user olad, so the directory and every file in it are handed to that user.
    if (::chown(conf.toLocal8Bit().constData(), user->pw_uid, user->pw_gid) != 0)
        return r.failed = "cannot hand olad its configuration", r;
    for (const QString& f : QDir(conf).entryList(QDir::Files))
        if (::chown(QDir(conf).filePath(f).toLocal8Bit().constData(), user->pw_uid, user->pw_gid) != 0)
            return r.failed = "cannot hand olad its configuration", r;
    ProcessGuard olad;
    olad.p.setProcessChannelMode(QProcess::MergedChannels);
    // Started from within the olad namespace, so its Art-Net traffic uses the lumipolad link.
    oladNet.within([&] {
        olad.p.start("runuser", {"-u", "olad", "--", "olad", "-c", conf, "--no-http", "--no-register-with-dns-sd", "-l", "2"});
    });
    if (!olad.p.waitForStarted(10000))
        return r.failed = "olad did not start", r;
    QString devices;
    bool ready = false;
    // Polls ola_dev_info up to 60 times, 250 ms apart, until olad lists its Art-Net device on its
    // own address. Patching before that point would have no device to patch.
    for (int i = 0; i < 60 && !ready; ++i) {
        oladNet.within([&] { test::runProgram("ola_dev_info", {}, &devices, 5000); });
        ready = devices.contains("ArtNet [" + dotted(kOlad) + "]");
        if (!ready)
            std::this_thread::sleep_for(250ms);
    }
    if (!ready)
        return r.failed = "olad did not list its Art-Net device: " + devices + olad.p.readAll(), r;
    QString out;
    int rc = -1;
    oladNet.within([&] { rc = test::runProgram("ola_patch", {"-d", "1", "-p", "0", "-i", "-u", QString::number(kUniverse)}, &out); });
    if (rc != 0)
        return r.failed = "ola_patch: " + out, r;

    // The other parties' sockets, each made in its own namespace.
    FdGuard controllerFd, nodesFd, observerFd;
    controllerNet.within([&] { controllerFd.fd = artNetSocket(); });
    nodesNet.within([&] { nodesFd.fd = artNetSocket(); });
    oladNet.within([&] {
        // The packet socket only sees the lumipolad interface; a missing interface or a failed
        // bind closes it, and the check below then fails the run.
        observerFd.fd = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_IP));
        sockaddr_ll ll{};
        ll.sll_family = AF_PACKET;
        ll.sll_protocol = htons(ETH_P_IP);
        ll.sll_ifindex = static_cast<int>(if_nametoindex("lumipolad"));
        if (observerFd.fd >= 0 && (ll.sll_ifindex == 0 || ::bind(observerFd.fd, reinterpret_cast<sockaddr*>(&ll), sizeof ll) != 0)) {
            ::close(observerFd.fd);
            observerFd.fd = -1;
        }
    });
    if (controllerFd.fd < 0 || nodesFd.fd < 0 || observerFd.fd < 0)
        return r.failed = "cannot open the other parties' sockets", r;

    // olad records its universe for the whole run.
    ProcessGuard recorder;
    // The recorder runs for the soak's length, writing into the temporary directory, which is
    // removed when dir goes out of scope.
    const QString recording = dir.path() + "/universe.show";
    oladNet.within([&] {
        recorder.p.start("ola_recorder", {"-r", recording, "-u", QString::number(kUniverse), "--duration",
                                          QString::number(r.seconds)});
    });
    if (!recorder.p.waitForStarted(5000))
        return r.failed = "ola_recorder did not start", r;

    // The console: its Art-Net node on the bridge, polling the network's broadcast address.
    ConsoleState state;
    ArtNetNode node(state, std::make_unique<UdpSender>(kConsole));
    ArtNetNode::Addresses a;
    a.destination = kBroadcast;
    a.nodeIp = kConsole;
    node.setAddresses(a);
    node.setUniverse(kUniverse);
    // readBound of 0 keeps the node's default; r.readBound keeps the 0 so text() can show which
    // limit applied.
    if (readBound > 0)
        node.setReadBound(readBound);
    r.readBound = readBound;
    // enableArtNet returns 1 on success; anything else fails the run with the node's bind error.
    if (node.enableArtNet() != 1)
        return r.failed = "the console could not bind: " + node.bindError(), r;

    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(r.seconds);
    // The per-second vector is sized before the observer thread starts writing into it.
    r.unicastToOladPerSecond.assign(size_t(r.seconds), 0);
    std::thread controller([&] { runController(controllerFd.fd, end, r); });
    std::thread nodes([&] { runNodes(nodesFd.fd, end, r); });
    std::thread observer([&] { runObserver(observerFd.fd, start, end, r.unicastToOladPerSecond); });

    DmxFrame frame{};
    QTimer refresh;
    refresh.setInterval(50);
    // Every 50 ms a frame goes out with the frame count's low and high bytes in slots 1 and 2.
    // Each frame then differs from the last, so olad's recorder sees a change per frame.
    QObject::connect(&refresh, &QTimer::timeout, [&] {
        ++r.consoleFramesSent;
        frame[0] = static_cast<uint8_t>(r.consoleFramesSent);
        frame[1] = static_cast<uint8_t>(r.consoleFramesSent >> 8);
        node.sendFrame(frame);
    });
    QTimer sample;
    sample.setInterval(1000);
    // Once a second after warm-up, keeps the smallest node count seen and counts the seconds in
    // which olad is not a unicast target.
    QObject::connect(&sample, &QTimer::timeout, [&] {
        if (Clock::now() - start < std::chrono::seconds(kWarmUpSeconds))
            return;
        const int listed = static_cast<int>(node.nodes().size());
        r.fewestNodesListed = r.fewestNodesListed < 0 ? listed : std::min(r.fewestNodesListed, listed);
        const auto to = node.targets();
        if (std::find(to.begin(), to.end(), kOlad) == to.end())
            ++r.secondsWithoutUnicastToOlad;
    });
    refresh.start();
    sample.start();
    QEventLoop loop;
    QTimer::singleShot(r.seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    refresh.stop();
    sample.stop();
    // The node stops before the extra loop, so no frames or polls go out after the end.
    node.stop();

    // Keep answering while the controller waits for its last replies.
    QTimer::singleShot(1700, &loop, &QEventLoop::quit);
    // 1700 ms outlasts the 1500 ms drain in runController and runNodes, so joining them does not
    // block the event loop for long.
    loop.exec();
    controller.join();
    nodes.join();
    observer.join();
    // Read before disableArtNet.
    r.consoleDatagramsReceived = node.datagramsReceived();
    r.consolePollReplies = node.pollRepliesSent();
    r.consoleLargestReadBatch = node.largestReadBatch();
    node.disableArtNet();

    // The recorder stops by its own duration; after 15 s more it is killed.
    if (!recorder.p.waitForFinished(15000))
        recorder.p.kill();
    // ola_recorder writes each change as "<universe> <levels>" followed by the milliseconds
    // until the next.
    QFile f(recording);
    if (f.open(QIODevice::ReadOnly)) {
        for (const QByteArray& raw : f.readAll().split('\n')) {
            const QByteArray line = raw.trimmed();
            bool isNumber = false;
            // A line that is a plain integer is a gap; a line beginning with the universe and a
            // space is one change. Lines of neither kind are ignored, and a missing file leaves
            // both results untouched.
            const int ms = line.toInt(&isNumber);
            if (isNumber)
                r.oladLargestGapMs = std::max(r.oladLargestGapMs, ms);
            else if (line.startsWith(QByteArray::number(kUniverse) + ' '))
                ++r.oladUpdates;
        }
    }
    return r;
}

} // namespace lumi::soak
