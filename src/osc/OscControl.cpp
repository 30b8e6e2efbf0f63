#include "osc/OscControl.h"

#include "platform/Dialogs.h"
#include "platform/SettingsStore.h"
#include "show/CueStore.h"
#include "show/CueTable.h"
#include "state/Console.h"
#include "state/Numbers.h"
#include "state/Playback.h"
#include "state/RunTexts.h"

#include <QUdpSocket>
#include <lo/lo_lowlevel.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace lumi {

namespace {

const QString kSection = QStringLiteral("Startup");

bool readBool(const SettingsStore& store, const QString& key)
{
    const QString v = store.read(kAppTitle, kSection, key, QString()).trimmed().toLower();
    return v == QLatin1String("1") || v == QLatin1String("true") || v == QLatin1String("yes");
}

} // namespace

OscSettings readOscSettings(const SettingsStore& store)
{
    OscSettings s;
    s.enabled = readBool(store, QStringLiteral("OscEnabled"));
    s.reply = readBool(store, QStringLiteral("OscReply"));
    bool ok = false;
    const int port = store.read(kAppTitle, kSection, QStringLiteral("OscPort"), QString()).trimmed().toInt(&ok);
    if (ok && port >= 1 && port <= 65535)
        s.port = static_cast<quint16>(port);
    const QString listen = store.read(kAppTitle, kSection, QStringLiteral("OscListenAddress"), QString()).trimmed();
    if (!listen.isEmpty()) {
        QHostAddress a;
        // An address that cannot be read listens nowhere rather than everywhere.
        s.listenAddress = a.setAddress(listen) ? a : QHostAddress();
    }
    s.allow = store.read(kAppTitle, kSection, QStringLiteral("OscAllow"), QString()).trimmed();
    return s;
}

void writeOscSettings(SettingsStore& store, const OscSettings& s)
{
    store.write(kAppTitle, kSection, QStringLiteral("OscEnabled"), s.enabled ? QStringLiteral("1") : QStringLiteral("0"));
    store.write(kAppTitle, kSection, QStringLiteral("OscPort"), QString::number(s.port));
    store.write(kAppTitle, kSection, QStringLiteral("OscListenAddress"),
                s.listenAddress == QHostAddress(QHostAddress::Any) ? QString() : s.listenAddress.toString());
    store.write(kAppTitle, kSection, QStringLiteral("OscReply"), s.reply ? QStringLiteral("1") : QStringLiteral("0"));
    store.write(kAppTitle, kSection, QStringLiteral("OscAllow"), s.allow);
}

bool parseOscAllowList(const QString& text, QList<std::pair<QHostAddress, int>>* out, QString* badEntry)
{
    out->clear();
    for (const QString& raw : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString entry = raw.trimmed();
        if (entry.isEmpty())
            continue;
        std::pair<QHostAddress, int> subnet;
        if (entry.contains(QLatin1Char('/'))) {
            subnet = QHostAddress::parseSubnet(entry);
        } else {
            QHostAddress a;
            if (a.setAddress(entry))
                subnet = {a, a.protocol() == QAbstractSocket::IPv6Protocol ? 128 : 32};
        }
        if (subnet.first.isNull()) {
            if (badEntry)
                *badEntry = entry;
            out->clear();
            return false;
        }
        out->append(subnet);
    }
    return true;
}

QString oscListenText(const QHostAddress& address)
{
    if (address == QHostAddress(QHostAddress::Any) || address == QHostAddress(QHostAddress::AnyIPv6))
        return QStringLiteral("every interface");
    return address.toString();
}

OscControl::OscControl(Console& console, Playback& playback, CueStore& cues, RunTexts& texts,
                       std::unique_ptr<OscInput> input, SettingsStore* settings, QObject* parent)
    : QObject(parent), console_(console), playback_(playback), cues_(cues), texts_(texts),
      settings_store_(settings), input_(std::move(input))
{
    pushTimer_.setInterval(kPushIntervalMs);
    connect(&pushTimer_, &QTimer::timeout, this, &OscControl::push);
}

OscControl::~OscControl()
{
    input_->stop();
}

bool OscControl::applySettings()
{
    if (!settings_store_)
        return apply(settings_);
    return apply(readOscSettings(*settings_store_));
}

bool OscControl::apply(const OscSettings& wanted)
{
    input_->stop();
    subscribers_.clear();
    pushTimer_.stop();
    settings_ = wanted;
    error_.clear();
    if (!settings_.enabled)
        return true;
    QString bad;
    if (!parseOscAllowList(settings_.allow, &allow_, &bad)) {
        error_ = QStringLiteral("OSC is off: the allow-list entry \"%1\" is not an address or a subnet.").arg(bad);
        return false;
    }
    if (settings_.listenAddress.isNull()) {
        error_ = QStringLiteral("OSC is off: the listen address cannot be read.");
        return false;
    }
    const bool ok = input_->start(settings_.listenAddress, settings_.port,
                                  [this](const QByteArray& d, const QHostAddress& from, quint16 port) {
                                      receive(d, from, port);
                                  });
    if (!ok)
        error_ = QStringLiteral("OSC is off: it cannot listen on port %1 of %2: %3.")
                     .arg(settings_.port)
                     .arg(oscListenText(settings_.listenAddress), input_->errorString());
    return ok;
}

QString OscControl::lastRefusal() const
{
    std::lock_guard lock(mutex_);
    return lastRefusal_;
}

bool OscControl::allowed(const QHostAddress& from) const
{
    if (allow_.isEmpty())
        return true;
    QHostAddress sender = from;
    bool v4 = false;
    const quint32 ip4 = from.toIPv4Address(&v4); // a v4 sender on a dual-stack socket
    if (v4)
        sender = QHostAddress(ip4);
    for (const auto& subnet : allow_)
        if (sender.isInSubnet(subnet))
            return true;
    return false;
}

// On the input's thread.
void OscControl::receive(const QByteArray& datagram, const QHostAddress& from, quint16 fromPort)
{
    ++received_;
    QString error;
    std::optional<OscCommand> c;
    if (!allowed(from))
        error = QStringLiteral("sender %1 is not allowed").arg(from.toString());
    else
        c = parseOscPacket(datagram, &error);
    std::lock_guard lock(mutex_);
    if (!c) {
        ++refused_;
        lastRefusal_ = error;
        return;
    }
    if (c->isLevel()) {
        const auto at = levelAt_.constFind(c->address);
        if (at != levelAt_.constEnd()) {
            queue_[*at] = Queued{std::move(*c), from, fromPort}; // the latest value wins
            return;
        }
    }
    if (static_cast<int>(queue_.size()) >= kMaxQueued) {
        ++dropped_;
        return;
    }
    if (c->isLevel())
        levelAt_.insert(c->address, static_cast<int>(queue_.size()));
    else
        levelAt_.clear(); // a level sent after this command runs after it
    queue_.push_back(Queued{std::move(*c), from, fromPort});
    const int size = static_cast<int>(queue_.size());
    if (size > largestQueue_)
        largestQueue_ = size;
    if (!posted_) {
        posted_ = true;
        QMetaObject::invokeMethod(this, &OscControl::drain, Qt::QueuedConnection);
    }
}

// On the console's thread.
void OscControl::drain()
{
    if (busy_)
        return; // a command is running other events; the batch after it picks this up
    std::vector<Queued> batch;
    {
        std::lock_guard lock(mutex_);
        posted_ = false;
        batch.swap(queue_);
        levelAt_.clear();
    }
    busy_ = true;
    for (const Queued& q : batch) {
        execute(q.command, q.from, q.fromPort);
        ++executed_;
    }
    busy_ = false;
    {
        std::lock_guard lock(mutex_);
        if (!queue_.empty() && !posted_) {
            posted_ = true;
            QMetaObject::invokeMethod(this, &OscControl::drain, Qt::QueuedConnection);
        }
    }
    emit batchDone();
}

void OscControl::execute(const OscCommand& c, const QHostAddress& from, quint16 fromPort)
{
    using Type = OscCommand::Type;
    ConsoleState& s = console_.state();
    switch (c.type) {
    case Type::Go:
        if (c.value != 0)
            playback_.cmdGo_Click();
        break;
    case Type::Back:
        if (c.value != 0)
            playback_.cmdBack_Click();
        break;
    case Type::Cut:
        if (c.value != 0)
            playback_.cmdCut_Click();
        break;
    case Type::Blackout:
        if ((s.blackout != kFalse) != (c.value != 0))
            playback_.cmdBlackout_Click();
        break;
    case Type::GrandMaster:
        console_.operatorMovedGrandMaster(255 - static_cast<int>(std::lround(c.value * 255)));
        break;
    case Type::FadeTime:
        texts_.set(RunTexts::Rate, plainText(std::nearbyint(c.value * 10) / 10)); // tenths of a second
        break;
    case Type::LoadCue: {
        const QString number = c.text.trimmed();
        if (number.isEmpty() || cues_.table().rowOf(number) < 0) {
            ++refused_;
            std::lock_guard lock(mutex_);
            lastRefusal_ = QStringLiteral("cue %1 is not in the cue list").arg(number);
            break;
        }
        if (blindScene(s.xfader) == SceneBank::A)
            cues_.loadSceneA(number);
        else
            cues_.loadSceneB(number);
        break;
    }
    case Type::Channel: {
        if (c.index > console_.numChannels()) {
            ++refused_;
            std::lock_guard lock(mutex_);
            lastRefusal_ = QStringLiteral("no such channel");
            break;
        }
        const bool liveIsB = blindScene(s.xfader) == SceneBank::A;
        console_.setSlider((liveIsB ? console_.numChannels() : 0) + c.index - 1,
                           100 - static_cast<int>(std::lround(c.value * 100)));
        break;
    }
    case Type::Submaster: {
        const int sub = c.index - 1;
        const int level = static_cast<int>(std::lround(c.value * 255));
        if (flashSave_.count(sub))
            flashSave_[sub] = level; // taken up when the flash is let go
        else
            console_.setSubmasterLevel(sub, level);
        break;
    }
    case Type::Flash: {
        const int sub = c.index - 1;
        if (c.value != 0) {
            if (!flashSave_.count(sub)) {
                flashSave_[sub] = s.submasters[sub].level;
                console_.setSubmasterLevel(sub, 255);
            }
        } else {
            auto saved = flashSave_.find(sub);
            if (saved != flashSave_.end()) {
                const int level = saved->second;
                flashSave_.erase(saved);
                console_.setSubmasterLevel(sub, level);
            }
        }
        break;
    }
    case Type::Command: {
        const QString result = runCommand ? runCommand(c.text) : QStringLiteral("command line not available");
        if (settings_.reply) {
            const QString reply = result.left(kMaxOscCommandLength);
            send(from, fromPort, "/lumi/cmd", &reply, 0);
        }
        break;
    }
    case Type::Subscribe:
        subscribe(from, c.index ? static_cast<quint16>(c.index) : fromPort);
        break;
    }
}

void OscControl::subscribe(const QHostAddress& to, quint16 port)
{
    for (const Subscriber& s : subscribers_)
        if (s.address == to && s.port == port)
            return;
    if (static_cast<int>(subscribers_.size()) >= kMaxSubscribers)
        subscribers_.erase(subscribers_.begin());
    subscribers_.push_back(Subscriber{to, port, {}});
    if (!pushTimer_.isActive())
        pushTimer_.start();
    push(); // the first update at once
}

OscControl::Status OscControl::status() const
{
    const ConsoleState& s = console_.state();
    const bool liveIsB = blindScene(s.xfader) == SceneBank::A;
    Status st;
    st.live = liveIsB ? texts_.lblSceneB() : texts_.lblSceneA();
    st.next = liveIsB ? texts_.lblSceneA() : texts_.lblSceneB();
    st.time = texts_.lblTime();
    st.grandMaster = static_cast<float>((255 - s.grandMaster) / 255.0);
    return st;
}

// Every 50 ms while someone is subscribed: each subscriber gets what changed since its last update.
void OscControl::push()
{
    if (subscribers_.empty()) {
        pushTimer_.stop();
        return;
    }
    const Status now = status();
    for (Subscriber& s : subscribers_) {
        if (s.sent == now)
            continue;
        if (s.sent.live != now.live)
            send(s.address, s.port, "/lumi/live", &now.live, 0);
        if (s.sent.next != now.next)
            send(s.address, s.port, "/lumi/next", &now.next, 0);
        if (s.sent.time != now.time)
            send(s.address, s.port, "/lumi/time", &now.time, 0);
        if (s.sent.grandMaster != now.grandMaster)
            send(s.address, s.port, "/lumi/gm", nullptr, now.grandMaster);
        s.sent = now;
    }
}

// One OSC message with one argument (a text, or a float when there is no text) to a peer.
void OscControl::send(const QHostAddress& to, quint16 port, const QByteArray& address, const QString* text, float value)
{
    lo_message m = lo_message_new();
    if (!m)
        return;
    const QByteArray utf8 = text ? text->toUtf8() : QByteArray();
    if (text)
        lo_message_add_string(m, utf8.constData());
    else
        lo_message_add_float(m, value);
    size_t size = 0;
    void* bytes = lo_message_serialise(m, address.constData(), nullptr, &size);
    lo_message_free(m);
    if (!bytes)
        return;
    if (!replySocket_)
        replySocket_ = std::make_unique<QUdpSocket>();
    replySocket_->writeDatagram(static_cast<const char*>(bytes), static_cast<qint64>(size), to, port);
    std::free(bytes);
}

} // namespace lumi
