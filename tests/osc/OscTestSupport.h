#pragma once
// OSC packets for the tests, built by liblo as a sending program would build them.

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <lo/lo_lowlevel.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <variant>
#include <vector>

namespace lumi {

using OscArg = std::variant<int, float, double, std::string>;

inline QByteArray oscPacket(const char* path, const std::vector<OscArg>& args = {})
{
    lo_message m = lo_message_new();
    for (const OscArg& a : args) {
        if (auto* i = std::get_if<int>(&a))
            lo_message_add_int32(m, *i);
        else if (auto* f = std::get_if<float>(&a))
            lo_message_add_float(m, *f);
        else if (auto* d = std::get_if<double>(&a))
            lo_message_add_double(m, *d);
        else
            lo_message_add_string(m, std::get<std::string>(a).c_str());
    }
    size_t size = 0;
    void* bytes = lo_message_serialise(m, path, nullptr, &size);
    lo_message_free(m);
    QByteArray out(static_cast<const char*>(bytes), static_cast<qsizetype>(size));
    std::free(bytes);
    return out;
}

// Sends the packets round and round to 127.0.0.1:port from a child process: at most count
// of them, for at most `seconds`, and `rate` a second (0: as fast as it can). The pid of the
// child (negative when it could not start); the caller waits for it.
inline pid_t startOscSender(quint16 port, const std::vector<QByteArray>& packets, int count, double seconds, int rate = 0)
{
    const pid_t child = fork();
    if (child != 0)
        return child;
    // Only system calls here: the child of a threaded program.
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timespec start{}, now{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (int i = 0; i < count && !packets.empty(); ++i) {
        const QByteArray& p = packets[static_cast<size_t>(i) % packets.size()];
        sendto(s, p.constData(), static_cast<size_t>(p.size()), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        clock_gettime(CLOCK_MONOTONIC, &now);
        const double elapsed = static_cast<double>(now.tv_sec - start.tv_sec) + (now.tv_nsec - start.tv_nsec) / 1e9;
        if (elapsed > seconds)
            break;
        const double due = rate > 0 ? static_cast<double>(i + 1) / rate : 0;
        if (due > elapsed) {
            const double wait = due - elapsed;
            const timespec ts{static_cast<time_t>(wait), static_cast<long>((wait - static_cast<double>(static_cast<time_t>(wait))) * 1e9)};
            nanosleep(&ts, nullptr);
        }
    }
    _exit(0);
}

// liblo's oscsend, the peer a show-control program would be, sending to 127.0.0.1.
inline bool oscsend(quint16 port, const QStringList& message)
{
    QProcess p;
    p.start("oscsend", QStringList{"127.0.0.1", QString::number(port)} + message);
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(2000);
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace lumi
