#include "remote/RemoteProtocol.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSet>

#include <cmath>
#include <initializer_list>

namespace lumi {

namespace {

using Type = RemoteMessage::Type;

struct Kind {
    const char* name;
    Type type;
    std::initializer_list<const char*> fields;
};

const Kind kKinds[] = {
    {"hello", Type::Hello, {"token"}},
    {"ping", Type::Ping, {}},
    {"go", Type::Go, {}},
    {"back", Type::Back, {}},
    {"cut", Type::Cut, {}},
    {"blackout", Type::Blackout, {}},
    {"grandMaster", Type::GrandMaster, {"level"}},
    {"fadeTime", Type::FadeTime, {"seconds"}},
    {"loadCue", Type::LoadCue, {"cue"}},
    {"channel", Type::Channel, {"channel", "level"}},
    {"command", Type::Command, {"text"}},
};

bool fail(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return false;
}

// A whole number within [lo, hi].
bool intField(const QJsonObject& o, const char* key, int lo, int hi, int* out, QString* error)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isDouble())
        return fail(error, QStringLiteral("%1 must be a number").arg(QLatin1String(key)));
    const double d = v.toDouble();
    if (!std::isfinite(d) || d != std::floor(d) || d < lo || d > hi)
        return fail(error, QStringLiteral("%1 must be a whole number from %2 to %3").arg(QLatin1String(key)).arg(lo).arg(hi));
    *out = static_cast<int>(d);
    return true;
}

// A text of 1..maxLength characters without control characters.
bool textField(const QJsonObject& o, const char* key, int minLength, int maxLength, QString* out, QString* error)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isString())
        return fail(error, QStringLiteral("%1 must be a text").arg(QLatin1String(key)));
    const QString s = v.toString();
    if (s.size() < minLength || s.size() > maxLength)
        return fail(error, QStringLiteral("%1 must have %2 to %3 characters").arg(QLatin1String(key)).arg(minLength).arg(maxLength));
    for (QChar c : s) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format
            || c.category() == QChar::Other_Surrogate || c.category() == QChar::Other_NotAssigned
            || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return fail(error, QStringLiteral("%1 holds a character that is not allowed").arg(QLatin1String(key)));
    }
    *out = s;
    return true;
}

} // namespace

std::optional<RemoteMessage> parseRemoteMessage(const QString& text, int numChannels, QString* error)
{
    const QByteArray utf8 = text.toUtf8();
    if (utf8.size() > kMaxRemoteMessageBytes) {
        fail(error, QStringLiteral("message too long"));
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(utf8, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        fail(error, QStringLiteral("not a JSON object"));
        return std::nullopt;
    }
    const QJsonObject o = doc.object();
    const QJsonValue typeValue = o.value(QLatin1String("type"));
    if (!typeValue.isString()) {
        fail(error, QStringLiteral("type must be a text"));
        return std::nullopt;
    }
    const Kind* kind = nullptr;
    for (const Kind& k : kKinds)
        if (typeValue.toString() == QLatin1String(k.name))
            kind = &k;
    if (!kind) {
        fail(error, QStringLiteral("unknown type"));
        return std::nullopt;
    }
    QSet<QString> allowed{QStringLiteral("type")};
    for (const char* f : kind->fields)
        allowed.insert(QLatin1String(f));
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (!allowed.contains(it.key())) {
            fail(error, QStringLiteral("unexpected field"));
            return std::nullopt;
        }
    }

    RemoteMessage m;
    m.type = kind->type;
    bool ok = true;
    switch (m.type) {
    case Type::Hello:
        ok = textField(o, "token", 1, 64, &m.text, error);
        break;
    case Type::GrandMaster:
        ok = intField(o, "level", 0, 100, &m.level, error);
        break;
    case Type::FadeTime: {
        const QJsonValue v = o.value(QLatin1String("seconds"));
        const double d = v.toDouble(-1);
        if (!v.isDouble() || !std::isfinite(d) || d < 0 || d > kMaxFadeSeconds)
            ok = fail(error, QStringLiteral("seconds must be a number from 0 to 3600"));
        else
            m.seconds = std::nearbyint(d * 10) / 10; // tenths of a second
        break;
    }
    case Type::LoadCue:
        ok = textField(o, "cue", 1, kMaxCueNumberLength, &m.text, error);
        break;
    case Type::Channel:
        ok = numChannels > 0 && intField(o, "channel", 1, numChannels, &m.channel, error)
             && intField(o, "level", 0, 100, &m.level, error);
        if (numChannels <= 0)
            ok = fail(error, QStringLiteral("no channels"));
        break;
    case Type::Command:
        ok = textField(o, "text", 0, kMaxCommandLength, &m.text, error);
        break;
    case Type::Ping:
    case Type::Go:
    case Type::Back:
    case Type::Cut:
    case Type::Blackout:
        break;
    }
    if (!ok)
        return std::nullopt;
    return m;
}

} // namespace lumi
