// A long run of the whole console with every output on, watching its memory.
//
//   lumi_soak [--minutes M] [--sample S] [--warmup W] [--channels N] [--device OpenDMXUSB|DMXUSBpro|none]
//
// The desk runs on the offscreen platform with its windows shown, Art-Net and sACN sending
// to 127.0.0.1 only, OSC and the web remote listening on 127.0.0.1 only, the chosen USB
// interface (absent on most machines, so the console keeps looking for it) and a show that
// fades from cue to cue without a pause. Every S seconds one line: minutes, resident set
// (kB), mixes, fades. At the end: the resident set after warm-up (W minutes) and at the end,
// and the growth per 10 minutes after warm-up. Exit 1 when it grows by more than 1 MB per
// 10 minutes after warm-up.
#include "../BenchDesk.h"
#include "state/Playback.h"
#include "windows/frmMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QWebSocket>
#include <QTimer>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

using namespace lumi;

namespace {

double argValue(int argc, char** argv, const char* name, double fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == name)
            return std::atof(argv[i + 1]);
    return fallback;
}

QString argText(int argc, char** argv, const char* name, const QString& fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == name)
            return QString::fromLocal8Bit(argv[i + 1]);
    return fallback;
}

// Least-squares slope of kB over minutes.
double slopePerMinute(const std::vector<std::pair<double, long>>& s)
{
    if (s.size() < 2)
        return 0;
    double mx = 0, my = 0;
    for (const auto& [x, y] : s) {
        mx += x;
        my += static_cast<double>(y);
    }
    mx /= static_cast<double>(s.size());
    my /= static_cast<double>(s.size());
    double num = 0, den = 0;
    for (const auto& [x, y] : s) {
        num += (x - mx) * (static_cast<double>(y) - my);
        den += (x - mx) * (x - mx);
    }
    return den > 0 ? num / den : 0;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QTemporaryDir configHome;
    setenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);

    const double minutes = argValue(argc, argv, "--minutes", 20);
    const double sampleSeconds = argValue(argc, argv, "--sample", 10);
    const double warmupMinutes = argValue(argc, argv, "--warmup", std::min(2.0, minutes / 4));
    const int channels = static_cast<int>(argValue(argc, argv, "--channels", 512));
    const QString device = argText(argc, argv, "--device", "OpenDMXUSB");

    BenchDesk d(channels);
    auto put = [&](const char* key, const QString& value) { d.settings.write("Lumivardenix", "Startup", key, value); };
    put("DeviceType", device == "none" ? QString() : device);
    put("PortNumber", "1");
    put("ArtNetEnabled", "1");
    put("ArtNetDestination", "127.0.0.1");
    put("ArtNetBindAddress", "127.0.0.1");
    put("NetworkInterface", "lo");
    put("SacnEnabled", "1");
    put("SacnDestination", "127.0.0.1");
    put("OscEnabled", "1");
    put("OscListenAddress", "127.0.0.1");
    QUdpSocket subscriber; // an OSC program that follows the console
    subscriber.bind(QHostAddress::LocalHost, 0);
    {
        QUdpSocket probe; // a free port for the console's OSC input
        probe.bind(QHostAddress::LocalHost, 0);
        put("OscPort", QString::number(probe.localPort()));
    }
    d.desk->start();
    d.dialogs.clear();
    d.fillLargeShow();
    d.desk->remote().start(QHostAddress::LocalHost, 0);
    for (Window w : {Window::Run, Window::CueList, Window::Output, Window::Submasters, Window::Command})
        d.desk->showWindow(w);
    d.desk->mainWindow()->show();

    // A phone on the remote: signs in, opens its page and takes every update for the whole run.
    QNetworkAccessManager net;
    QWebSocket page(QStringLiteral("http://127.0.0.1:%1").arg(d.desk->remote().listeningPort()));
    long pageMessages = 0;
    QObject::connect(&page, &QWebSocket::textMessageReceived, [&](const QString&) { ++pageMessages; });
    {
        const quint16 port = d.desk->remote().listeningPort();
        QNetworkRequest login(QUrl(QStringLiteral("http://127.0.0.1:%1/login").arg(port)));
        login.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply* reply = net.post(login, QJsonDocument(QJsonObject{{"code", d.desk->remote().shownCode()}}).toJson());
        QObject::connect(reply, &QNetworkReply::finished, [&, reply, port] {
            const QString token = QJsonDocument::fromJson(reply->readAll()).object().value("token").toString();
            reply->deleteLater();
            QObject::connect(&page, &QWebSocket::connected, [&, token] {
                page.sendTextMessage(QJsonDocument(QJsonObject{{"type", "hello"}, {"token", token}}).toJson(QJsonDocument::Compact));
            });
            page.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(port)));
        });
    }

    long oscMessages = 0;
    QObject::connect(&subscriber, &QUdpSocket::readyRead, [&] {
        while (subscriber.hasPendingDatagrams()) {
            subscriber.receiveDatagram();
            ++oscMessages;
        }
    });
    {
        const quint16 oscPort = static_cast<quint16>(d.settings.read("Lumivardenix", "Startup", "OscPort", "0").toInt());
        QByteArray subscribe("/lumi/subscribe\0,\0\0\0", 20); // the address, no arguments
        subscriber.writeDatagram(subscribe, QHostAddress::LocalHost, oscPort);
    }

    Playback& play = d.desk->playback();
    int fades = 0;
    QTimer go;
    go.setInterval(100);
    QObject::connect(&go, &QTimer::timeout, [&] {
        if (!play.fading()) {
            play.cmdGo_Click();
            ++fades;
        }
        d.dialogs.clear(); // messages of the absent interface are not what is measured
    });
    go.start();

    QElapsedTimer clock;
    clock.start();
    std::vector<std::pair<double, long>> afterWarmup;
    long atWarmup = 0;
    QTimer sample;
    sample.setInterval(static_cast<int>(sampleSeconds * 1000));
    auto take = [&] {
        const double m = static_cast<double>(clock.elapsed()) / 60000.0;
        const long kb = residentKb();
        std::printf("%7.2f min  rss %7ld kB  mixes %9lld  fades %6d  remote messages %7ld  osc messages %7ld\n", m,
                    kb, static_cast<long long>(d.desk->console().mixCount()), fades, pageMessages, oscMessages);
        std::fflush(stdout);
        if (m >= warmupMinutes) {
            if (afterWarmup.empty())
                atWarmup = kb;
            afterWarmup.emplace_back(m, kb);
        }
        if (m >= minutes)
            app.quit();
    };
    QObject::connect(&sample, &QTimer::timeout, take);
    sample.start();
    take();
    app.exec();

    const long last = afterWarmup.empty() ? residentKb() : afterWarmup.back().second;
    const double per10 = slopePerMinute(afterWarmup) * 10;
    std::printf("after warm-up (%.1f min): %ld kB; at the end: %ld kB; growth after warm-up %.0f kB per 10 min\n",
                warmupMinutes, atWarmup, last, per10);
    d.desk.reset();
    return per10 > 1024 ? 1 : 0;
}
