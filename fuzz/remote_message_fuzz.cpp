// What a remote page sends, as any bytes at all: the checks must refuse or accept without
// crashing, and whatever they accept must lie in its ranges.
#include "remote/RemoteProtocol.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QString error;
    const auto m = lumi::parseRemoteMessage(text, 512, &error);
    if (!m) {
        if (error.isEmpty())
            std::abort();
        return 0;
    }
    using Type = lumi::RemoteMessage::Type;
    const bool ok = (m->type != Type::Channel || (m->channel >= 1 && m->channel <= 512 && m->level >= 0 && m->level <= 100))
                    && (m->type != Type::GrandMaster || (m->level >= 0 && m->level <= 100))
                    && (m->type != Type::FadeTime || (m->seconds >= 0 && m->seconds <= lumi::kMaxFadeSeconds))
                    && (m->type != Type::LoadCue || (m->text.size() >= 1 && m->text.size() <= lumi::kMaxCueNumberLength))
                    && (m->type != Type::Command || m->text.size() <= lumi::kMaxCommandLength);
    if (!ok)
        std::abort();
    return 0;
}
