#pragma once
// OSC control of the console: off until enabled in the settings. Datagrams are read on the
// input's own thread, checked there (address, type tags, range, size, the sender against
// the allow-list) and queued; the console's thread takes the queue and runs each command,
// one at a time and whole, through the same operations the windows use. A flood cannot
// swamp the console: a level keeps only its latest value while it waits, and the queue
// holds at most kMaxQueued commands (the rest are dropped and counted).

#include "osc/OscInput.h"
#include "osc/OscMessage.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QHash>
#include <QTimer>
#include <QUdpSocket>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace lumi {

class Console;
class CueStore;
class Playback;
class RunTexts;
class SettingsStore;

// The OSC keys of the settings store's "Startup" section.
struct OscSettings {
    static constexpr quint16 kDefaultPort = 8000;
    bool enabled = false;                        // OscEnabled
    quint16 port = kDefaultPort;                 // OscPort
    QHostAddress listenAddress = QHostAddress::Any; // OscListenAddress (empty: every interface)
    bool reply = false;                          // OscReply: answer /lumi/cmd with its result
    QString allow;                               // OscAllow: addresses or subnets, comma separated; empty: anyone
    bool operator==(const OscSettings&) const = default;
};
OscSettings readOscSettings(const SettingsStore& store);
void writeOscSettings(SettingsStore& store, const OscSettings& settings);

// An allow-list as written in the settings ("192.168.1.20, 10.0.0.0/8"); false, with the
// entry in badEntry, when an entry is neither an address nor a subnet.
bool parseOscAllowList(const QString& text, QList<std::pair<QHostAddress, int>>* out, QString* badEntry = nullptr);
// The listen address as the operator reads it ("every interface" for the wildcard).
QString oscListenText(const QHostAddress& address);

class OscControl : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxQueued = 256;
    static constexpr int kMaxSubscribers = 8;   // a newer one replaces the oldest
    static constexpr int kPushIntervalMs = 50;  // at most 20 updates a second

    OscControl(Console& console, Playback& playback, CueStore& cues, RunTexts& texts,
               std::unique_ptr<OscInput> input, SettingsStore* settings = nullptr, QObject* parent = nullptr);
    ~OscControl() override;

    // Reads the settings and listens when OSC is enabled there (stops otherwise). False
    // when enabled but the port cannot be opened or the allow-list cannot be read.
    bool applySettings();
    OscSettings settings() const { return settings_; }
    bool apply(const OscSettings& settings);

    bool isRunning() const { return input_->isRunning(); }
    quint16 listeningPort() const { return input_->port(); }
    // Why OSC is not listening although it is enabled (a sentence for the operator), or
    // the empty text.
    QString errorString() const { return error_; }
    void stop() { input_->stop(); }
    OscInput& input() { return *input_; }

    // The command line, run for /lumi/cmd; returns the text it shows afterwards.
    std::function<QString(const QString&)> runCommand;

    // Counters since the start.
    quint64 received() const { return received_; }
    quint64 refused() const { return refused_; }
    quint64 dropped() const { return dropped_; }
    quint64 executed() const { return executed_; }
    int subscriberCount() const { return static_cast<int>(subscribers_.size()); }
    int largestQueue() const { return largestQueue_; }
    QString lastRefusal() const;

signals:
    // After the console's thread has run a batch of commands.
    void batchDone();

private:
    void receive(const QByteArray& datagram, const QHostAddress& from, quint16 fromPort);
    bool allowed(const QHostAddress& from) const;
    void drain();
    void execute(const OscCommand& c, const QHostAddress& from, quint16 fromPort);
    void subscribe(const QHostAddress& to, quint16 port);
    void push();

    // What a subscriber is sent, and what it was last sent.
    struct Status {
        QString live, next, time;
        float grandMaster = -1;
        bool operator==(const Status&) const = default;
    };
    struct Subscriber {
        QHostAddress address;
        quint16 port = 0;
        Status sent;
    };
    Status status() const;
    void send(const QHostAddress& to, quint16 port, const QByteArray& address, const QString* text, float value);

    struct Queued {
        OscCommand command;
        QHostAddress from;
        quint16 fromPort = 0;
    };

    Console& console_;
    Playback& playback_;
    CueStore& cues_;
    RunTexts& texts_;
    SettingsStore* settings_store_;
    std::unique_ptr<OscInput> input_;
    OscSettings settings_;
    QString error_;
    QList<std::pair<QHostAddress, int>> allow_; // read on the input thread: set only while stopped

    mutable std::mutex mutex_;
    std::vector<Queued> queue_;               // guarded by mutex_
    QHash<QByteArray, int> levelAt_;          // address -> its place in queue_, guarded
    bool posted_ = false;                     // guarded
    QString lastRefusal_;                     // guarded
    std::atomic<quint64> received_{0};
    std::atomic<quint64> refused_{0};
    std::atomic<quint64> dropped_{0};
    std::atomic<int> largestQueue_{0};
    quint64 executed_ = 0;
    bool busy_ = false;
    std::map<int, int> flashSave_; // submaster index -> its level before the flash
    std::vector<Subscriber> subscribers_;
    QTimer pushTimer_;
    std::unique_ptr<QUdpSocket> replySocket_;
};

} // namespace lumi
