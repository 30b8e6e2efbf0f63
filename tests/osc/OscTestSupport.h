#pragma once
// OSC packets for the tests, built by liblo as a sending program would build them.

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <lo/lo_lowlevel.h>

#include <cstdlib>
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
