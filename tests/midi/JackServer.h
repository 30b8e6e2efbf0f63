#pragma once
// A JACK server of the test's own, on the dummy back-end: no sound card, no realtime
// rights (CI runs as root without them), and a server name no other test shares.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <cstdlib>
#include <unistd.h>

namespace lumi {

class JackServer {
public:
    JackServer()
    {
        name_ = QStringLiteral("lumi-test-%1").arg(::getpid());
        // Every JACK client of this process (RtMidi's too) talks to this server, and none
        // starts a server of its own.
        qputenv("JACK_DEFAULT_SERVER", name_.toUtf8());
        qputenv("JACK_NO_START_SERVER", "1");
        proc_.setProcessChannelMode(QProcess::MergedChannels);
        proc_.start(QStringLiteral("jackd"), {"--no-realtime", "-n", name_, "-d", "dummy", "-r", "48000", "-p", "256"});
        if (!proc_.waitForStarted(10000)) {
            error_ = QStringLiteral("jackd cannot be started: ") + proc_.errorString();
            return;
        }
        // Ready when jack_lsp can list its ports (bounded: 20 s on a loaded machine).
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 20000) {
            if (proc_.state() != QProcess::Running) {
                error_ = QStringLiteral("jackd stopped: ") + QString::fromLocal8Bit(proc_.readAll());
                return;
            }
            QProcess lsp;
            lsp.start(QStringLiteral("jack_lsp"), {"-s", name_});
            if (lsp.waitForFinished(5000) && lsp.exitCode() == 0 && lsp.readAll().contains("system:")) {
                ready_ = true;
                return;
            }
            QThread::msleep(100);
        }
        error_ = QStringLiteral("jackd did not come up: ") + QString::fromLocal8Bit(proc_.readAll());
    }
    ~JackServer()
    {
        proc_.terminate();
        if (!proc_.waitForFinished(10000)) {
            proc_.kill();
            proc_.waitForFinished(5000);
        }
    }
    bool ready() const { return ready_; }
    QString error() const { return error_; }

private:
    QString name_;
    QProcess proc_;
    bool ready_ = false;
    QString error_;
};

} // namespace lumi
