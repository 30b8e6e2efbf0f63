#pragma once
// Real UDP on loopback for the network tests: peers bound to their own 127.x.y.z address
// (each test uses addresses of its own, so tests running side by side do not hear each
// other), and bounded waits.

#include "support/WaitUntil.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QUdpSocket>
#include <functional>
#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lumi::test {

inline uint32_t loopback(int a, int b) { return (127u << 24) | (uint32_t(a) << 8) | uint32_t(b); }

// A UDP socket on one loopback address that keeps what it receives.
class LoopbackPeer {
public:
    LoopbackPeer(uint32_t address, uint16_t port)
    {
        ok_ = socket.bind(QHostAddress(address), port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint);
        QObject::connect(&socket, &QUdpSocket::readyRead, [this] {
            while (socket.hasPendingDatagrams()) {
                const QNetworkDatagram d = socket.receiveDatagram();
                const QByteArray b = d.data();
                received.push_back({std::vector<uint8_t>(b.begin(), b.end()), d.senderAddress(),
                                    static_cast<uint16_t>(d.senderPort())});
            }
        });
    }
    bool ok() const { return ok_; }
    void send(std::span<const uint8_t> bytes, uint32_t to, uint16_t port)
    {
        socket.writeDatagram(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()),
                             QHostAddress(to), port);
    }
    // Waits (bounded) for at least n datagrams.
    bool waitFor(size_t n, int ms = 2000)
    {
        return waitUntil([&] { return received.size() >= n; }, ms);
    }

    struct Datagram {
        std::vector<uint8_t> bytes;
        QHostAddress from;
        uint16_t fromPort;
    };
    std::vector<Datagram> received;
    QUdpSocket socket;

private:
    bool ok_ = false;
};

// Runs a program to its end (bounded); its exit code, or -1. Its output goes to *out.
inline int runProgram(const QString& program, const QStringList& args, QString* out = nullptr, int ms = 20000)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(ms)) {
        p.kill();
        p.waitForFinished(2000);
        return -1;
    }
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Moves this test process into a network namespace of its own (loopback up, nothing that
// leaves the computer) and runs each "ip" command there. Empty when done, otherwise why it
// could not be (no root, no iproute2): the caller skips. Each test runs in a process of its
// own, so the namespace ends with the test.
inline QString enterPrivateNetwork(const std::vector<QStringList>& ipCommands)
{
    if (QStandardPaths::findExecutable("ip").isEmpty())
        return "ip is not installed (Debian package iproute2; scripts/deps.sh installs it)";
    if (geteuid() != 0 || unshare(CLONE_NEWNET) != 0)
        return "cannot make a private network namespace here (needs root)";
    std::vector<QStringList> all{{"link", "set", "lo", "up"}};
    all.insert(all.end(), ipCommands.begin(), ipCommands.end());
    for (const QStringList& args : all) {
        QString out;
        if (runProgram("ip", args, &out) != 0)
            return "cannot set up the private network (ip " + args.join(' ') + "): " + out;
    }
    return {};
}


// A second private network namespace beside the test's own (made with enterPrivateNetwork):
// a child process that only sleeps holds it, so it goes away with that child, also when the
// test fails. Interfaces move into it by the child's pid ("ip link set X netns <pid()>");
// code runs in it through within(), which switches this thread there and back (sockets and
// processes made meanwhile stay there).
class OtherNetwork {
public:
    OtherNetwork()
    {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL); // ends with the test, however the test ends
            if (::unshare(CLONE_NEWNET) != 0)
                ::_exit(1);
            ::alarm(3600); // and a bounded life in any case
            ::pause();
            ::_exit(0);
        }
        if (pid_ < 0)
            return;
        own_ = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
        const std::string ownPath = "/proc/self/ns/net";
        const std::string path = "/proc/" + std::to_string(pid_) + "/ns/net";
        // The child has its namespace once its link differs from ours.
        char mine[64] = {}, theirs[64] = {};
        ::readlink(ownPath.c_str(), mine, sizeof mine - 1);
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 5000) {
            std::fill(std::begin(theirs), std::end(theirs), 0);
            if (::readlink(path.c_str(), theirs, sizeof theirs - 1) > 0 && std::string(theirs) != mine) {
                fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
                break;
            }
            ::usleep(10000);
        }
    }
    ~OtherNetwork()
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (own_ >= 0)
            ::close(own_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    OtherNetwork(const OtherNetwork&) = delete;
    OtherNetwork& operator=(const OtherNetwork&) = delete;

    bool ok() const { return fd_ >= 0 && own_ >= 0; }
    QString pid() const { return QString::number(pid_); }
    // Runs fn with this thread in the other namespace; false when it could not switch.
    bool within(const std::function<void()>& fn)
    {
        if (!ok() || ::setns(fd_, CLONE_NEWNET) != 0)
            return false;
        fn();
        return ::setns(own_, CLONE_NEWNET) == 0;
    }
    // Runs "ip" there; empty when it worked, otherwise what it said.
    QString ip(const QStringList& args)
    {
        QString out;
        int rc = -1;
        if (!within([&] { rc = runProgram("ip", args, &out); }))
            return "cannot enter the namespace";
        return rc == 0 ? QString() : "ip " + args.join(' ') + ": " + out;
    }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    int own_ = -1;
};

} // namespace lumi::test
