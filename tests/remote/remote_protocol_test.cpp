// The checks on what a page sends: a table of accepted and refused messages.
#include "remote/RemoteProtocol.h"

#include <gtest/gtest.h>

using namespace lumi;
using Type = RemoteMessage::Type;

TEST(RemoteProtocol, AcceptsEachKindOfMessage)
{
    struct Case {
        const char* json;
        Type type;
        int channel, level;
        double seconds;
        const char* text;
    };
    const Case cases[] = {
        {R"({"type":"go"})", Type::Go, 0, 0, 0, ""},
        {R"({"type":"back"})", Type::Back, 0, 0, 0, ""},
        {R"({"type":"cut"})", Type::Cut, 0, 0, 0, ""},
        {R"({"type":"blackout"})", Type::Blackout, 0, 0, 0, ""},
        {R"({"type":"ping"})", Type::Ping, 0, 0, 0, ""},
        {R"({"type":"grandMaster","level":0})", Type::GrandMaster, 0, 0, 0, ""},
        {R"({"type":"grandMaster","level":100})", Type::GrandMaster, 0, 100, 0, ""},
        {R"({"type":"grandMaster","level":5e1})", Type::GrandMaster, 0, 50, 0, ""},
        {R"({"type":"fadeTime","seconds":2.54})", Type::FadeTime, 0, 0, 2.5, ""},
        {R"({"type":"fadeTime","seconds":3600})", Type::FadeTime, 0, 0, 3600, ""},
        {R"({"type":"loadCue","cue":"2.5"})", Type::LoadCue, 0, 0, 0, "2.5"},
        {R"({"type":"channel","channel":16,"level":100})", Type::Channel, 16, 100, 0, ""},
        {R"({"level":0,"channel":1,"type":"channel"})", Type::Channel, 1, 0, 0, ""},
        {R"({"type":"command","text":""})", Type::Command, 0, 0, 0, ""},
        {R"({"type":"command","text":"Scène 1"})", Type::Command, 0, 0, 0, "Scène 1"},
        {R"({"type":"hello","token":"abc"})", Type::Hello, 0, 0, 0, "abc"},
    };
    for (const Case& c : cases) {
        QString error;
        const auto m = parseRemoteMessage(QString::fromUtf8(c.json), 16, &error);
        ASSERT_TRUE(m) << c.json << ": " << error.toStdString();
        EXPECT_EQ(m->type, c.type) << c.json;
        EXPECT_EQ(m->channel, c.channel) << c.json;
        EXPECT_EQ(m->level, c.level) << c.json;
        EXPECT_DOUBLE_EQ(m->seconds, c.seconds) << c.json;
        EXPECT_EQ(m->text, QString::fromUtf8(c.text)) << c.json;
    }
}

TEST(RemoteProtocol, RefusesMalformedMessagesWhole)
{
    const QString longCue = QString(R"({"type":"loadCue","cue":"%1"})").arg(QString(17, u'1'));
    const QString longCommand = QString(R"({"type":"command","text":"%1"})").arg(QString(201, u'x'));
    const QString tooBig = QString(R"({"type":"command","text":"%1"})").arg(QString(1100, u'x'));
    const QString deep = QString(400, u'[') + QString(400, u']');
    const QString cases[] = {
        "", "go", "null", "[]", "42", R"("go")", deep, R"({})", R"({"type":null})", R"({"type":5})",
        R"({"type":"GO"})", R"({"type":"go ","x":1})", R"({"type":"go","extra":true})", R"({"type":["go"]})",
        R"({"type":"grandMaster"})", R"({"type":"grandMaster","level":-1})", R"({"type":"grandMaster","level":101})",
        R"({"type":"grandMaster","level":50.5})", R"({"type":"grandMaster","level":"50"})",
        R"({"type":"grandMaster","level":1e308})", R"({"type":"grandMaster","level":true})",
        R"({"type":"fadeTime","seconds":-0.1})", R"({"type":"fadeTime","seconds":3600.1})",
        R"({"type":"fadeTime","seconds":"5"})", R"({"type":"fadeTime","seconds":1e999})",
        R"({"type":"channel","channel":0,"level":50})", R"({"type":"channel","channel":17,"level":50})",
        R"({"type":"channel","channel":1,"level":101})", R"({"type":"channel","channel":1})",
        R"({"type":"channel","channel":"1","level":1})", R"({"type":"channel","channel":1.5,"level":1})",
        R"({"type":"loadCue","cue":""})", R"({"type":"loadCue","cue":3})", longCue,
        R"({"type":"loadCue","cue":"1\u0000"})", R"({"type":"loadCue","cue":"1\n"})",
        R"({"type":"command","text":"a\u202eb"})", R"({"type":"command","text":null})", longCommand, tooBig,
        R"({"type":"hello","token":""})", R"({"type":"hello"})", R"({"type":"go"} {"type":"go"})",
        R"({"type":"go")",
    };
    for (const QString& c : cases) {
        QString error;
        EXPECT_FALSE(parseRemoteMessage(c, 16, &error)) << c.left(80).toStdString();
        EXPECT_FALSE(error.isEmpty()) << c.left(80).toStdString();
    }
    EXPECT_FALSE(parseRemoteMessage(R"({"type":"channel","channel":1,"level":1})", 0, nullptr)) << "no channels yet";
}
