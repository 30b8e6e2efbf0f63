#pragma once
// The messages a remote page sends, and their checks. A message is one JSON object in a
// text frame; every field is checked for type, range and length before anything reaches
// the console, and a message with an unknown type or field is refused whole.

#include <QString>
#include <optional>

namespace lumi {

struct RemoteMessage {
    enum class Type {
        Hello,       // {"type":"hello","token":"..."}: the first message of a page
        Ping,        // {"type":"ping"}: answered by {"type":"pong"}
        Go,
        Back,
        Cut,
        Blackout,    // toggles, like the run console's button
        GrandMaster, // {"level": 0..100 percent}
        FadeTime,    // {"seconds": 0..3600, tenths}
        LoadCue,     // {"cue": "<cue number>"}: into the scene that is not live
        Channel,     // {"channel": 1..numChannels, "level": 0..100}: on the live scene
        Command,     // {"text": "..."}: one command line
    };
    Type type = Type::Ping;
    QString text;   // token, cue number or command
    int channel = 0;
    int level = 0;
    double seconds = 0;
};

// Largest message accepted, in bytes; larger frames close the connection.
constexpr int kMaxRemoteMessageBytes = 1024;
constexpr int kMaxCueNumberLength = 16;
constexpr int kMaxCommandLength = 200;
constexpr double kMaxFadeSeconds = 3600;

// The message, or no value and the reason in *error.
std::optional<RemoteMessage> parseRemoteMessage(const QString& text, int numChannels, QString* error);

} // namespace lumi
