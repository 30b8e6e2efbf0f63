// The web remote against its real server on 127.0.0.1: the page and its files, signing in,
// lockout, token and origin checks, what each message does to the console, and a table of
// hostile messages that must change nothing and leave the console answering.
#include "support/DeskSnapshot.h"
#include "RemoteTestSupport.h"

#include "show/CueStore.h"
#include "state/Console.h"
#include "state/Playback.h"
#include "state/RunTexts.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QRegularExpression>

#include <cmath>

using namespace lumi;

namespace {

QJsonObject body(const HttpReply& r) { return QJsonDocument::fromJson(r.body).object(); }

QString wrongCode(const QString& code) { return code == "000000" ? "111111" : "000000"; }

} // namespace

TEST(RemoteServer, ServesThePageFromResourcesAndNothingElse)
{
    RemoteFixture f;
    ASSERT_TRUE(f.started) << f.remote().errorString().toStdString();
    const HttpReply page = httpRequest(f.port, "GET", "/");
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.body.contains("Lumivardenix Remote"));
    EXPECT_TRUE(page.headers.toLower().contains("content-security-policy: default-src 'self'"));
    for (const char* path : {"/remote.js", "/remote.css", "/icon.svg"})
        EXPECT_EQ(httpRequest(f.port, "GET", path).status, 200) << path;
    for (const char* path : {"/index.html/../remote.qrc", "/etc/passwd", "/../../../../etc/passwd", "/remote.qrc",
                             "/web/remote.js", "/%2e%2e/%2e%2e/etc/passwd", "/login", "/remoteXjs", "/remote_css",
                             "/icon-svg"})
        EXPECT_EQ(httpRequest(f.port, "GET", path).status, 404) << path;
    EXPECT_EQ(httpRequest(f.port, "DELETE", "/").status, 404);
    // A name that is not an address of this machine (DNS rebinding) gets nothing.
    EXPECT_EQ(httpRequest(f.port, "GET", "/", {}, "lights.example.com:" + QByteArray::number(f.port)).status, 403);
    EXPECT_EQ(httpRequest(f.port, "GET", "/", {}, "localhost:" + QByteArray::number(f.port)).status, 200);
}

TEST(RemoteServer, TheAccessCodeGivesASessionToken)
{
    RemoteFixture f;
    const QString code = f.remote().shownCode();
    ASSERT_TRUE(RemoteAccess::isValidCode(code));
    const HttpReply ok = httpRequest(f.port, "POST", "/login", loginBody(code));
    EXPECT_EQ(ok.status, 200);
    EXPECT_TRUE(f.remote().access().checkToken(body(ok).value("token").toString()));
    EXPECT_FALSE(ok.body.contains(code.toLatin1()));

    const HttpReply wrong = httpRequest(f.port, "POST", "/login", loginBody(wrongCode(code)));
    EXPECT_EQ(wrong.status, 403);
    EXPECT_FALSE(body(wrong).contains("token"));
    // Not a login at all, or from another site's page: refused.
    EXPECT_EQ(httpRequest(f.port, "POST", "/login", "{\"code\":123456}").status, 403);
    EXPECT_EQ(httpRequest(f.port, "POST", "/login", QByteArray(5000, '{')).status, 413);
    EXPECT_EQ(httpRequest(f.port, "POST", "/login", loginBody(code), {}, "Origin: http://evil.example\r\n").status, 403);
    EXPECT_EQ(httpRequest(f.port, "POST", "/login", loginBody(code), {},
                          "Origin: http://127.0.0.1:" + QByteArray::number(f.port) + "\r\n")
                  .status,
              200);
}

TEST(RemoteServer, FiveWrongCodesFromOneAddressLockItOut)
{
    RemoteFixture f;
    const QString code = f.remote().shownCode();
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(httpRequest(f.port, "POST", "/login", loginBody(wrongCode(code)), {}, {}, "127.0.0.2").status, 403) << i;
    const HttpReply fifth = httpRequest(f.port, "POST", "/login", loginBody(wrongCode(code)), {}, {}, "127.0.0.2");
    EXPECT_EQ(fifth.status, 429);
    EXPECT_EQ(body(fifth).value("retryAfter").toInt(), 60);
    EXPECT_TRUE(fifth.headers.contains("Retry-After: 60"));
    const HttpReply locked = httpRequest(f.port, "POST", "/login", loginBody(code), {}, {}, "127.0.0.2");
    EXPECT_EQ(locked.status, 429) << "the right code too, while locked out";
    EXPECT_FALSE(locked.body.contains("token"));
    EXPECT_EQ(httpRequest(f.port, "POST", "/login", loginBody(code), {}, {}, "127.0.0.3").status, 200)
        << "another address is not locked out";
}

TEST(RemoteServer, WebSocketsNeedTheTokenAndTheSameOrigin)
{
    RemoteFixture f;
    struct Case {
        const char* what;
        QString origin, path, token;
    };
    const QString good = f.token();
    const QString port = QString::number(f.port);
    const Case refused[] = {
        {"no origin", "", "/ws", good},
        {"another site", "http://evil.example", "/ws", good},
        {"another port", "http://127.0.0.1:1", "/ws", good},
        {"https origin", "https://127.0.0.1:" + port, "/ws", good},
        {"another path", f.origin(), "/socket", good},
        {"no token", f.origin(), "/ws", ""},
        {"made-up token", f.origin(), "/ws", QString(43, u'A')},
    };
    for (const Case& c : refused) {
        WsClient ws(c.origin);
        if (ws.open(f.port, c.path)) {
            ws.send({{"type", "hello"}, {"token", c.token}});
            ws.send({{"type", "blackout"}});
        }
        EXPECT_TRUE(waitUntil([&] { return ws.closed; })) << c.what;
        EXPECT_LT(ws.waitFor("update", 0, 100), 0) << c.what;
        EXPECT_EQ(f.desk->console().state().blackout, kFalse) << c.what;
    }
    // The right token from the page's own origin signs in and gets the whole picture.
    WsClient ws(f.origin());
    ASSERT_TRUE(ws.open(f.port));
    ws.send({{"type", "hello"}, {"token", good}});
    const int auth = ws.waitFor("auth");
    ASSERT_GE(auth, 0);
    EXPECT_TRUE(ws.messages[auth].value("ok").toBool());
    ASSERT_GE(ws.waitFor("update"), 0);
    EXPECT_TRUE(ws.last("state").isObject());
    EXPECT_EQ(ws.last("levels").toObject().value("values").toArray().size(), 16);
    EXPECT_TRUE(ws.last("cues").isArray());
    EXPECT_EQ(f.remote().pageCount(), 1);
}

TEST(RemoteServer, MessagesBeforeSigningInCloseTheConnection)
{
    RemoteFixture f;
    WsClient ws(f.origin());
    ASSERT_TRUE(ws.open(f.port));
    ws.send({{"type", "go"}});
    EXPECT_TRUE(waitUntil([&] { return ws.closed; }));
    EXPECT_FALSE(f.desk->playback().fading());
}

TEST(RemoteServer, TokensEndWhenTheRemoteIsSwitchedOff)
{
    RemoteFixture f;
    const QString token = f.token();
    auto page = f.page();
    ASSERT_TRUE(page);
    f.remote().stop();
    EXPECT_TRUE(waitUntil([&] { return page->closed; }));
    ASSERT_TRUE(f.remote().start(QHostAddress::LocalHost, f.port));
    WsClient again(f.origin());
    ASSERT_TRUE(again.open(f.port));
    again.send({{"type", "hello"}, {"token", token}});
    EXPECT_TRUE(waitUntil([&] { return again.closed; }));
}

TEST(RemoteServer, ThePageRunsTheConsoleThroughItsOwnOperations)
{
    RemoteFixture f;
    f.recordCues();
    auto page = f.page();
    ASSERT_TRUE(page);
    Desk& d = *f.desk;
    ConsoleState& s = d.console().state();

    page->send({{"type", "fadeTime"}, {"seconds", 0.5}});
    ASSERT_TRUE(waitUntil([&] { return d.runTexts().txtRate() == "0.5"; }));

    page->send({{"type", "go"}});
    ASSERT_TRUE(waitUntil([&] { return d.playback().fading(); }));
    EXPECT_EQ(s.fadeState, 1);
    ASSERT_TRUE(waitUntil([&] { return !d.playback().fading(); }));
    EXPECT_EQ(s.xfader, 255);
    EXPECT_EQ(d.runTexts().lblSceneA(), "3") << "the cue after the live one comes into Scene A";
    ASSERT_TRUE(waitUntil([&] { return page->last("state").toObject().value("live") == "B"; }));

    // Scene B is live: a cue tapped on the page goes blind into Scene A.
    page->send({{"type", "loadCue"}, {"cue", "1"}});
    ASSERT_TRUE(waitUntil([&] { return d.runTexts().lblSceneA() == "1"; }));
    EXPECT_EQ(d.runTexts().lblSceneB(), "2");
    page->send({{"type", "loadCue"}, {"cue", "9"}});
    ASSERT_GE(page->waitFor("error"), 0);
    EXPECT_EQ(d.runTexts().lblSceneA(), "1");

    // Channel check acts on the live scene (B).
    page->send({{"type", "channel"}, {"channel", 4}, {"level", 100}});
    ASSERT_TRUE(waitUntil([&] { return s.sceneB(3) == 0; }));
    ASSERT_TRUE(waitUntil([&] { return page->last("levels").toObject().value("values").toArray().at(3) == 100; }));
    page->send({{"type", "channel"}, {"channel", 4}, {"level", 0}});
    ASSERT_TRUE(waitUntil([&] { return s.sceneB(3) == 100; }));

    page->send({{"type", "grandMaster"}, {"level", 50}});
    ASSERT_TRUE(waitUntil([&] { return s.grandMaster == 127; }));
    page->send({{"type", "blackout"}});
    ASSERT_TRUE(waitUntil([&] { return s.blackout == kTrue; }));
    page->send({{"type", "blackout"}});
    ASSERT_TRUE(waitUntil([&] { return s.blackout == kFalse; }));
    page->send({{"type", "cut"}});
    ASSERT_TRUE(waitUntil([&] { return s.xfader == 0 && !d.playback().fading(); }));
    page->send({{"type", "back"}});
    ASSERT_TRUE(waitUntil([&] { return s.xfader == 255 && !d.playback().fading(); }));

    // The console's own moves show on the page.
    d.console().operatorMovedGrandMaster(0);
    ASSERT_TRUE(waitUntil([&] { return page->last("state").toObject().value("grandMaster") == 100; }));
    d.cues().recordCue("A", "7", "2", "Finale");
    ASSERT_TRUE(waitUntil([&] {
        const QJsonArray cues = page->last("cues").toArray();
        return !cues.isEmpty() && cues.last().toObject().value("t") == "Finale";
    }));
}

TEST(RemoteServer, TheCommandLineAnswersThroughItsHook)
{
    RemoteFixture f;
    auto page = f.page();
    ASSERT_TRUE(page);
    // The desk runs the page's commands on its command line: channel 1 of the live scene to 50 %.
    page->send({{"type", "command"}, {"text", "1@50"}});
    int i = page->waitFor("command");
    ASSERT_GE(i, 0);
    EXPECT_EQ(f.desk->console().slider(0), 50);
    EXPECT_FALSE(page->messages[i].value("text").toString().isEmpty());

    // Without a command line the page is told so.
    f.remote().runCommand = nullptr;
    page->send({{"type", "command"}, {"text", "1 @ 50"}});
    i = page->waitFor("command", i + 1);
    ASSERT_GE(i, 0);
    EXPECT_EQ(page->messages[i].value("text"), "command line not available");
    QString seen;
    f.remote().runCommand = [&](const QString& text) { seen = text; return QStringLiteral("ok"); };
    page->send({{"type", "command"}, {"text", "1 @ 50"}});
    i = page->waitFor("command", i + 1);
    ASSERT_GE(i, 0);
    EXPECT_EQ(page->messages[i].value("text"), "ok");
    EXPECT_EQ(seen, "1 @ 50");
}

TEST(RemoteServer, HostileMessagesChangeNothingAndTheConsoleKeepsAnswering)
{
    RemoteFixture f;
    f.recordCues();
    auto page = f.page();
    ASSERT_TRUE(page);
    const QString cases[] = {
        "", "go", "null", "[]", "{}", "42", QString(400, u'[') + QString(400, u']'), R"({"type":5})",
        R"({"type":"GO"})", R"({"type":"go","x":1})", R"({"type":"blackout","on":true})",
        R"({"type":"grandMaster","level":-1})", R"({"type":"grandMaster","level":101})",
        R"({"type":"grandMaster","level":50.5})", R"({"type":"grandMaster","level":"50"})",
        R"({"type":"grandMaster","level":1e308})", R"({"type":"fadeTime","seconds":-5})",
        R"({"type":"fadeTime","seconds":1e9})", R"({"type":"fadeTime","seconds":null})",
        R"({"type":"channel","channel":0,"level":100})", R"({"type":"channel","channel":17,"level":100})",
        R"({"type":"channel","channel":-2147483648,"level":100})", R"({"type":"channel","channel":1,"level":1000})",
        R"({"type":"channel","channel":1,"level":-1})", R"({"type":"loadCue","cue":"99"})",
        R"({"type":"loadCue","cue":"  "})", R"({"type":"loadCue","cue":"1\u0000"})",
        R"({"type":"loadCue","cue":"11111111111111111"})", R"({"type":"command","text":5})",
        R"({"type":"command","text":"x"})", // no command line yet: answered, nothing done
        R"({"type":"hello","token":"AAAA"})", QString::fromUtf8("{\"type\":\"go\xF0\x9F\x92\xA1\"}"),
    };
    const DeskSnapshot before = snapshot(*f.desk);
    int sent = 0;
    for (const QString& c : cases) {
        page->sendRaw(c);
        ++sent;
        page->send({{"type", "ping"}});
        const int pongs = static_cast<int>(std::count_if(page->messages.begin(), page->messages.end(),
                                                         [](const QJsonObject& m) { return m.value("type") == "pong"; }));
        ASSERT_TRUE(waitUntil([&] {
            return std::count_if(page->messages.begin(), page->messages.end(),
                                 [](const QJsonObject& m) { return m.value("type") == "pong"; })
                   > pongs;
        })) << "no answer after " << c.left(60).toStdString();
        EXPECT_TRUE(snapshot(*f.desk) == before) << c.left(60).toStdString();
        // Stay under the message rate, so that every case is really looked at.
        waitUntil([] { return false; }, 30);
    }
    page->socket.sendBinaryMessage(QByteArray(100, '\x01'));
    EXPECT_GE(page->waitFor("error", page->messages.size() - 1), 0);
    EXPECT_FALSE(page->closed);
    EXPECT_TRUE(snapshot(*f.desk) == before);
}

TEST(RemoteServer, AHugeFrameClosesThatPageOnly)
{
    RemoteFixture f;
    auto page = f.page();
    auto other = f.page();
    ASSERT_TRUE(page && other);
    const DeskSnapshot before = snapshot(*f.desk);
    page->sendRaw(QString(R"({"type":"command","text":"%1"})").arg(QString(1 << 20, u'x')));
    EXPECT_TRUE(waitUntil([&] { return page->closed; }, 5000));
    EXPECT_TRUE(snapshot(*f.desk) == before);
    const int from = other->messages.size();
    other->send({{"type", "ping"}});
    EXPECT_GE(other->waitFor("pong", from), 0);
    EXPECT_FALSE(other->closed);
}

TEST(RemoteServer, AFloodIsDroppedThenClosedWhileOtherPagesGoOn)
{
    RemoteFixture f;
    f.recordCues();
    auto flood = f.page();
    auto other = f.page();
    ASSERT_TRUE(flood && other);
    const DeskSnapshot before = snapshot(*f.desk);
    // Far more than the rate allows, of messages that would each toggle the blackout: at
    // most one second's worth gets through, and the sender is closed.
    for (int i = 0; i < 2000 && !flood->closed; ++i)
        flood->send({{"type", "ping"}});
    EXPECT_TRUE(waitUntil([&] { return flood->closed; }, 10000));
    const int pongs = static_cast<int>(std::count_if(flood->messages.begin(), flood->messages.end(),
                                                     [](const QJsonObject& m) { return m.value("type") == "pong"; }));
    EXPECT_LE(pongs, RemoteServer::kMessagesPerSecond + 5);
    EXPECT_TRUE(snapshot(*f.desk) == before);
    const int from = other->messages.size();
    other->send({{"type", "ping"}});
    EXPECT_GE(other->waitFor("pong", from), 0);

    // A flood of garbage from a page that signed in ends the same way.
    auto garbage = f.page();
    ASSERT_TRUE(garbage);
    for (int i = 0; i < 500 && !garbage->closed; ++i)
        garbage->sendRaw(R"({"type":"channel","channel":1,"level":"full"})");
    EXPECT_TRUE(waitUntil([&] { return garbage->closed; }, 10000));
    EXPECT_TRUE(snapshot(*f.desk) == before);
}

TEST(RemoteServer, PushesComeAtMostTwentyTimesASecond)
{
    RemoteFixture f;
    f.recordCues();
    auto page = f.page();
    ASSERT_TRUE(page);
    f.desk->runTexts().set(RunTexts::Rate, "1");
    const int from = page->messages.size();
    QElapsedTimer t;
    t.start();
    f.desk->playback().cmdGo_Click();
    ASSERT_TRUE(waitUntil([&] { return !f.desk->playback().fading(); }, 5000));
    waitUntil([] { return false; }, 100); // the last push after the fade
    const double seconds = t.elapsed() / 1000.0;
    const int updates = static_cast<int>(std::count_if(page->messages.begin() + from, page->messages.end(),
                                                       [](const QJsonObject& m) { return m.value("type") == "update"; }));
    EXPECT_GE(updates, 5) << "the remaining time follows the fade";
    EXPECT_LE(updates, seconds * 20 + 1);
    EXPECT_EQ(page->last("state").toObject().value("live"), "B");
}

// Silent connections that never sign in cannot keep a page with the code out: each newcomer
// closes the one that has waited longest. Thirty-two pages sign in; the next is refused.
TEST(RemoteServer, SilentConnectionsMakeRoomForPagesThatSignIn)
{
    RemoteFixture f;
    f.remote().guard()->setLimits(128, 128); // all from 127.0.0.1
    std::vector<std::unique_ptr<WsClient>> silent;
    for (int i = 0; i < RemoteServer::kMaxPages; ++i) {
        silent.push_back(std::make_unique<WsClient>(f.origin()));
        silent.back()->open(f.port);
    }
    std::vector<std::unique_ptr<WsClient>> pages;
    for (int i = 0; i < RemoteServer::kMaxPages; ++i) {
        pages.push_back(f.page());
        ASSERT_TRUE(pages.back()) << "page " << i;
    }
    EXPECT_EQ(f.remote().pageCount(), RemoteServer::kMaxPages);
    const auto stillOpen = std::count_if(silent.begin(), silent.end(), [](const auto& c) { return !c->closed; });
    EXPECT_LE(stillOpen, RemoteServer::kMaxWaiting);
    // One page too many is told no and closed; the others stay.
    WsClient extra(f.origin());
    ASSERT_TRUE(extra.open(f.port));
    extra.send({{"type", "hello"}, {"token", f.token()}});
    EXPECT_TRUE(waitUntil([&] { return extra.closed; }));
    EXPECT_EQ(f.remote().pageCount(), RemoteServer::kMaxPages);
    for (auto& p : pages)
        EXPECT_FALSE(p->closed);
}

// The Go button's label is readable in the dark: contrast at least 4.5:1 against its colour.
TEST(RemoteServer, TheGoLabelHasEnoughContrast)
{
    RemoteFixture f;
    const QByteArray css = httpRequest(f.port, "GET", "/remote.css").body;
    auto colour = [&](const char* name) {
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("--%1:\\s*#([0-9a-fA-F]{6})").arg(name))
                                              .match(QString::fromLatin1(css));
        return m.hasMatch() ? m.captured(1) : QString();
    };
    auto luminance = [](const QString& hex) {
        double l = 0;
        const double weight[] = {0.2126, 0.7152, 0.0722};
        for (int i = 0; i < 3; ++i) {
            const double c = hex.mid(2 * i, 2).toInt(nullptr, 16) / 255.0;
            l += weight[i] * (c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
        }
        return l;
    };
    ASSERT_TRUE(css.contains(".transport .go {") && !css.contains(".transport .go { color"));
    const QString go = colour("go"), text = colour("text");
    ASSERT_FALSE(go.isEmpty() || text.isEmpty());
    const double a = luminance(text), b = luminance(go);
    EXPECT_GE((std::max(a, b) + 0.05) / (std::min(a, b) + 0.05), 4.5) << go.toStdString();
}
