// The fade clock the desk runs on: a jump of the wall clock must not jump a fade. The check
// runs the real monotonic clock in a child process whose wall clock libfaketime moves.
#include "platform/Clock.h"
#include "platform/ScriptedDialogs.h"
#include "show/CueStore.h"
#include "state/Console.h"
#include "state/Playback.h"
#include "state/RunTexts.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace lumi;

namespace {

const char* kJumpFile = "LUMI_WALL_CLOCK_FILE";

QString fakeTimeLibrary()
{
    for (const char* path : {"/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
                             "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1",
                             "/usr/lib/faketime/libfaketime.so.1"})
        if (QFile::exists(path))
            return path;
    return {};
}

bool sanitized()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#endif
#endif
    return false;
}

void setWallClock(const QString& file, const QByteArray& offset)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(offset + "\n");
}

} // namespace

// Runs only in the child that the next test starts under libfaketime.
TEST(MonotonicClockChild, WallClockJumpsOverAFade)
{
    const QString file = qEnvironmentVariable(kJumpFile);
    if (file.isEmpty())
        GTEST_SKIP() << "started by MonotonicClock.AWallClockJumpDoesNotJumpAFade under libfaketime";

    Console console;
    console.state().numChannels = 2;
    console.resetDesk();
    RunTexts texts;
    ScriptedDialogs dialogs;
    CueStore cues(console, texts, dialogs);
    MonotonicClock clock; // the clock the desk runs its fades on
    Playback play(console, cues, texts, dialogs, clock);

    texts.set(RunTexts::Rate, "4");
    play.cmdGo_Click();
    const double before = clock.nowSeconds();
    const qint64 wallBefore = QDateTime::currentMSecsSinceEpoch();
    play.tick();
    const int startedAt = console.state().xfader;

    // A day forward on the wall clock, as when the operator fixes the computer's time.
    setWallClock(file, "+1d");
    QThread::msleep(20);
    const qint64 wallAfter = QDateTime::currentMSecsSinceEpoch();
    ASSERT_GT(wallAfter - wallBefore, 23 * 3600 * 1000LL) << "the wall clock did not move: libfaketime not active";
    EXPECT_LT(clock.nowSeconds() - before, 60.0);
    play.tick();
    EXPECT_TRUE(play.fading());
    EXPECT_LT(console.state().xfader, 200); // far from the end of a 4 s fade
    EXPECT_GE(console.state().xfader, startedAt);

    // And back two days: the fade neither stalls nor runs backwards.
    setWallClock(file, "-1d");
    QThread::msleep(20);
    ASSERT_LT(QDateTime::currentMSecsSinceEpoch(), wallBefore - 23 * 3600 * 1000LL);
    const int mid = console.state().xfader;
    QThread::msleep(50);
    play.tick();
    EXPECT_GT(console.state().xfader, mid);

    // The fade ends on its own time.
    QElapsedTimer waited;
    waited.start();
    while (play.fading() && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_FALSE(play.fading());
    EXPECT_EQ(console.state().xfader, 255);
}

TEST(MonotonicClock, AWallClockJumpDoesNotJumpAFade)
{
    const QString library = fakeTimeLibrary();
    if (library.isEmpty())
        GTEST_SKIP() << "libfaketime is not installed (scripts/deps.sh installs it)";
    if (sanitized())
        GTEST_SKIP() << "libfaketime cannot be preloaded into a sanitizer build";

    QTemporaryDir dir;
    const QString file = dir.filePath("wallclock");
    setWallClock(file, "+0");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LD_PRELOAD", library);
    env.insert("FAKETIME_TIMESTAMP_FILE", file);
    env.insert("FAKETIME_NO_CACHE", "1");
    env.insert("FAKETIME_DONT_FAKE_MONOTONIC", "1");
    env.insert(kJumpFile, file);
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=MonotonicClockChild.*"});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
    EXPECT_FALSE(out.contains("SKIPPED ]")) << out.toStdString();
}

TEST(MonotonicClock, TheDeskClockIsTheSystemsMonotonicClock)
{
    QElapsedTimer t;
    EXPECT_EQ(t.clockType(), QElapsedTimer::MonotonicClock);
    MonotonicClock clock;
    const double a = clock.nowSeconds();
    QThread::msleep(30);
    const double b = clock.nowSeconds();
    EXPECT_GT(b - a, 0.025);
    EXPECT_LT(b - a, 30.0);
}
