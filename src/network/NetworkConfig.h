#pragma once
// The network outputs' settings (keys of the "Startup" section) and the choice of the
// network interface they use.

#include <QString>
#include <cstdint>
#include <optional>

namespace lumi {

class SettingsStore;

struct NetworkConfig {
    bool artNetEnabled = false;
    int artNetUniverse = 0;         // 0..32767 (Net, SubNet and Universe as one number)
    QString artNetDestination;      // empty: the directed broadcast of the interface
    QString artNetBindAddress;      // empty: every interface
    QString networkInterface;       // an interface name or one of its IPv4 addresses; empty: the first one up
    bool sacnEnabled = false;
    int sacnUniverse = 1;           // 1..63999
    QString sacnDestination;        // empty: the universe's multicast group
    QString sacnCid;                // the console's CID, made once and kept
};

// Setting keys.
inline const QString kKeyArtNetEnabled = QStringLiteral("ArtNetEnabled");
inline const QString kKeyArtNetUniverse = QStringLiteral("ArtNetUniverse");
inline const QString kKeyArtNetDestination = QStringLiteral("ArtNetDestination");
inline const QString kKeyArtNetBindAddress = QStringLiteral("ArtNetBindAddress");
inline const QString kKeyNetworkInterface = QStringLiteral("NetworkInterface");
inline const QString kKeySacnEnabled = QStringLiteral("SacnEnabled");
inline const QString kKeySacnUniverse = QStringLiteral("SacnUniverse");
inline const QString kKeySacnDestination = QStringLiteral("SacnDestination");
inline const QString kKeySacnCid = QStringLiteral("SacnCID");

// Reads the keys; a value that makes no sense gives its default.
NetworkConfig readNetworkConfig(const SettingsStore& store);
void writeNetworkConfig(SettingsStore& store, const NetworkConfig& config);

// A dotted IPv4 address (host order); nullopt for anything else.
std::optional<uint32_t> parseIpv4(const QString& text);
QString ipv4Text(uint32_t ipv4);
// A whole number within min..max; nullopt for anything else.
std::optional<int> parseWholeNumber(const QString& text, int min, int max);

struct InterfaceChoice {
    QString name;
    uint32_t ip = 0;        // host order; 0 when no interface is up
    uint32_t broadcast = 0; // the directed broadcast; 0 when the interface has none
};
// The interface the outputs use: the one named (by name or address), else the first that is
// up, not loopback and has an IPv4 address.
InterfaceChoice chooseInterface(const QString& wanted);

} // namespace lumi
