#include "network/NetworkConfig.h"

#include "platform/Dialogs.h"
#include "platform/SettingsStore.h"
#include "state/Lifecycle.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QRegularExpression>

namespace lumi {

namespace {

const QString& kApp = kAppTitle;

bool readFlag(const SettingsStore& s, const QString& key)
{
    const QString v = s.read(kApp, kSettingsSection, key, "0").trimmed();
    return v == "1" || v == "-1";
}

} // namespace

std::optional<uint32_t> parseIpv4(const QString& text)
{
    static const QRegularExpression dotted(QStringLiteral("^\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}$"));
    const QString t = text.trimmed();
    if (!dotted.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    const uint32_t ip = QHostAddress(t).toIPv4Address(&ok);
    if (!ok)
        return std::nullopt;
    return ip;
}

QString ipv4Text(uint32_t ipv4)
{
    return QHostAddress(ipv4).toString();
}

std::optional<int> parseWholeNumber(const QString& text, int min, int max)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    if (!ok || v < min || v > max)
        return std::nullopt;
    return v;
}

NetworkConfig readNetworkConfig(const SettingsStore& s)
{
    NetworkConfig c;
    auto text = [&](const QString& key) { return s.read(kApp, kSettingsSection, key, QString()).trimmed(); };
    c.artNetEnabled = readFlag(s, kKeyArtNetEnabled);
    c.artNetUniverse = parseWholeNumber(text(kKeyArtNetUniverse), 0, 32767).value_or(0);
    c.artNetDestination = parseIpv4(text(kKeyArtNetDestination)) ? text(kKeyArtNetDestination) : QString();
    c.artNetBindAddress = parseIpv4(text(kKeyArtNetBindAddress)) ? text(kKeyArtNetBindAddress) : QString();
    c.networkInterface = text(kKeyNetworkInterface);
    c.sacnEnabled = readFlag(s, kKeySacnEnabled);
    c.sacnUniverse = parseWholeNumber(text(kKeySacnUniverse), 1, 63999).value_or(1);
    c.sacnDestination = parseIpv4(text(kKeySacnDestination)) ? text(kKeySacnDestination) : QString();
    c.sacnCid = text(kKeySacnCid);
    return c;
}

void writeNetworkConfig(SettingsStore& s, const NetworkConfig& c)
{
    auto put = [&](const QString& key, const QString& v) { s.write(kApp, kSettingsSection, key, v); };
    put(kKeyArtNetEnabled, c.artNetEnabled ? "1" : "0");
    put(kKeyArtNetUniverse, QString::number(c.artNetUniverse));
    put(kKeyArtNetDestination, c.artNetDestination);
    put(kKeyArtNetBindAddress, c.artNetBindAddress);
    put(kKeyNetworkInterface, c.networkInterface);
    put(kKeySacnEnabled, c.sacnEnabled ? "1" : "0");
    put(kKeySacnUniverse, QString::number(c.sacnUniverse));
    put(kKeySacnDestination, c.sacnDestination);
    put(kKeySacnCid, c.sacnCid);
    s.sync();
}

InterfaceChoice chooseInterface(const QString& wanted)
{
    const QString w = wanted.trimmed();
    InterfaceChoice first;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        const auto flags = iface.flags();
        if (!(flags & QNetworkInterface::IsUp))
            continue;
        for (const QNetworkAddressEntry& e : iface.addressEntries()) {
            bool ok = false;
            const uint32_t ip = e.ip().toIPv4Address(&ok);
            if (!ok)
                continue;
            bool bok = false;
            const uint32_t bc = e.broadcast().toIPv4Address(&bok);
            InterfaceChoice c{iface.name(), ip, bok ? bc : 0};
            if (!w.isEmpty() && (iface.name() == w || e.ip().toString() == w))
                return c;
            if (first.ip == 0 && !(flags & QNetworkInterface::IsLoopBack) && (flags & QNetworkInterface::IsRunning))
                first = c;
        }
    }
    return first;
}

} // namespace lumi
