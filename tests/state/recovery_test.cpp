// The recovery copy without windows: two desks share one settings folder, the first one
// "dies" (it is destroyed without a quit), the second one starts and is offered the copy.
#include "show/QuotedFields.h"
#include "show/ShowDesk.h"
#include "state/Recovery.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lumi {
namespace {

// A headless desk with its recovery copy in a shared folder.
struct RecoveryDesk : ShowDesk {
    explicit RecoveryDesk(const QString& folder, int channels = 8) : ShowDesk(channels)
    {
        recovery = std::make_unique<Recovery>(console, *cues, texts, *play, *show, dialogs, folder);
        show->saved = [this](const QString&) { recovery->showSaved(); };
    }
    // A show on the desk with unsaved changes, and a stage that is not the start-up one.
    void buildStage()
    {
        for (int c = 1; c <= 3; ++c) {
            std::vector<QString> levels;
            for (int i = 0; i < numChannels(); ++i)
                levels.push_back(QString::number((c * 17 + i * 11) % 101));
            addCue(QString::number(c), QString::number(c + 1), "Cue " + QString::number(c), levels);
        }
        cues->setText(CueStore::Text::ShowName, "Evening");
        show->saveShow(path("evening.shw"));
        state().currentShow = path("evening.shw");
        // Unsaved: a new cue, a renamed channel, a submaster on cue 2.
        for (int i = 0; i < numChannels(); ++i)
            console.setSlider(i, 10 + i);
        cues->recordCue("A", "4", "7.5", "Finale");
        console.setChannelLabel(2, "Spot left");
        state().submasters[1].scene = 2;
        show->loadSubmasterScenes();
        state().showModified = kTrue;
        for (int i = 0; i < numChannels(); ++i) {
            console.setSlider(i, 90 - 3 * i);
            console.setSlider(numChannels() + i, 5 * i);
        }
        texts.set(RunTexts::SceneA, "4");
        texts.set(RunTexts::SceneNameB, "Second look");
        texts.set(RunTexts::Rate, "12");
        console.setSubmasterLevel(1, 200);
        console.setGrandMaster(40);
        console.setCrossfader(77);
        console.updateLevels();
    }
    int numChannels() const { return console.state().numChannels; }
    void waitIdle() { ASSERT_TRUE(recovery->waitUntilIdle(10000)); }

    std::unique_ptr<Recovery> recovery;
};

std::vector<QString> cueNumbers(const CueTable& t)
{
    std::vector<QString> n;
    for (int r = 1; r <= t.lastRow(); ++r)
        n.push_back(t.cell(r, 0));
    return n;
}

TEST(Recovery, AKilledDeskGivesBackItsShowAndStageOnYes)
{
    QTemporaryDir folder;
    std::vector<uint8_t> output;
    ConsoleState before;
    {
        RecoveryDesk a(folder.path());
        a.buildStage();
        a.recovery->takeCopyNow();
        a.waitIdle();
        output.assign(a.state().dmxLevels.begin(), a.state().dmxLevels.end());
        before = a.state();
        ASSERT_TRUE(QFile::exists(a.recovery->copyPath()));
    } // no quit: as after a kill

    RecoveryDesk b(folder.path());
    b.dialogs.answer("Yes");
    ASSERT_TRUE(b.recovery->offerAtStart());
    ASSERT_EQ(b.dialogs.asked().size(), 1u);
    EXPECT_EQ(b.dialogs.asked()[0].title, "Recover Show");
    EXPECT_TRUE(b.dialogs.asked()[0].text.startsWith("Lumivardenix did not shut down normally"));
    EXPECT_EQ(b.dialogs.asked()[0].buttons, Buttons::YesNo);

    EXPECT_EQ(cueNumbers(b.table()), (std::vector<QString>{"1", "2", "3", "4"}));
    EXPECT_EQ(b.table().cell(4, 2), "Finale");
    EXPECT_EQ(b.table().cell(4, 1), "7.5");
    EXPECT_EQ(b.state().chanLabel[2], "Spot left");
    EXPECT_EQ(b.cues->text(CueStore::Text::ShowName), "Evening");
    EXPECT_EQ(b.state().currentShow, before.currentShow);
    EXPECT_EQ(b.state().showModified, kTrue);
    EXPECT_EQ(b.state().sliderChan, before.sliderChan);
    EXPECT_EQ(b.state().xfader, 77);
    EXPECT_EQ(b.state().grandMaster, 40);
    EXPECT_EQ(b.state().submasters[1].level, 200);
    EXPECT_EQ(b.state().submasters[1].contents, before.submasters[1].contents);
    EXPECT_EQ(b.texts.lblSceneA(), "4");
    EXPECT_EQ(b.texts.lblSceneNameB(), "Second look");
    EXPECT_EQ(b.texts.txtRate(), "12");
    EXPECT_EQ(std::vector<uint8_t>(b.state().dmxLevels.begin(), b.state().dmxLevels.end()), output);
    // The recovered show is still unsaved: its copy stays until a save or a quit.
    EXPECT_TRUE(QFile::exists(b.recovery->copyPath()));
    EXPECT_TRUE(b.show->saveShow(b.path("saved.shw")));
    b.waitIdle();
    EXPECT_FALSE(QFile::exists(b.recovery->copyPath()));
}

TEST(Recovery, BlackoutAndARunningFadeComeBack)
{
    QTemporaryDir folder;
    {
        RecoveryDesk a(folder.path());
        a.buildStage();
        a.console.setCrossfader(0);
        a.texts.set(RunTexts::Rate, "100");
        a.play->cmdGo_Click();
        a.clock.advance(30);
        a.play->tick();
        ASSERT_EQ(a.state().xfader, 76); // floor(255 x 0.3)
        a.play->cmdBlackout_Click();
        a.recovery->takeCopyNow();
        a.waitIdle();
    }
    RecoveryDesk b(folder.path());
    b.clock.set(1000);
    b.dialogs.answer("Yes");
    ASSERT_TRUE(b.recovery->offerAtStart());
    EXPECT_EQ(b.state().blackout, kTrue);
    EXPECT_TRUE(std::all_of(b.state().dmxLevels.begin(), b.state().dmxLevels.end(), [](uint8_t v) { return v == 0; }));
    EXPECT_EQ(b.state().xfader, 76);
    ASSERT_TRUE(b.play->fading());
    EXPECT_EQ(b.state().fadeState, 1);
    // The fade goes on from where it was and ends on its time, with the advance.
    b.clock.advance(35);
    b.play->tick();
    EXPECT_EQ(b.state().xfader, static_cast<int>(255 * 0.65));
    b.clock.advance(35);
    b.play->tick();
    EXPECT_FALSE(b.play->fading());
    EXPECT_EQ(b.state().xfader, 255);
}

TEST(Recovery, NoKeepsTheCopyAsideUntilTheNextSave)
{
    QTemporaryDir folder;
    {
        RecoveryDesk a(folder.path());
        a.buildStage();
        a.recovery->takeCopyNow();
        a.waitIdle();
    }
    for (int start = 0; start < 2; ++start) {
        RecoveryDesk b(folder.path());
        b.dialogs.answer("No");
        EXPECT_FALSE(b.recovery->offerAtStart()) << start;
        ASSERT_EQ(b.dialogs.asked().size(), 1u) << start; // asked again at the next start
        EXPECT_EQ(b.dialogs.asked()[0].text.startsWith("A recovery copy of unsaved changes"), start == 1);
        EXPECT_EQ(b.state().showModified, kFalse);
        EXPECT_EQ(b.table().lastRow(), 1);
        EXPECT_FALSE(QFile::exists(b.recovery->copyPath()));
        EXPECT_TRUE(QFile::exists(b.recovery->keptPath()));
        // Asked once per process.
        EXPECT_FALSE(b.recovery->offerAtStart());
        EXPECT_EQ(b.dialogs.asked().size(), 1u);
    }
    RecoveryDesk c(folder.path());
    c.dialogs.answer("No");
    c.recovery->offerAtStart();
    EXPECT_TRUE(c.show->saveShow(c.path("other.shw")));
    c.waitIdle();
    EXPECT_FALSE(QFile::exists(c.recovery->keptPath()));
    RecoveryDesk d(folder.path());
    EXPECT_FALSE(d.recovery->offerAtStart());
    EXPECT_TRUE(d.dialogs.asked().empty());
}

TEST(Recovery, TheCopyFollowsTheModifiedFlagAndAQuitRemovesIt)
{
    QTemporaryDir folder;
    RecoveryDesk a(folder.path());
    a.recovery->quietMs = 30;
    a.recovery->longestWaitMs = 200;
    const QString copy = a.recovery->copyPath();
    auto waitFor = [&](bool exists) {
        QElapsedTimer t;
        t.start();
        while (QFile::exists(copy) != exists && t.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            a.recovery->waitUntilIdle(10);
        }
        return QFile::exists(copy) == exists;
    };
    // A show without unsaved changes has no copy, however the stage moves.
    a.console.setSlider(0, 20);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    a.waitIdle();
    EXPECT_FALSE(QFile::exists(copy));
    // A change of the show: the copy comes a little after it, by itself.
    a.cues->recordCue("A", "1", "3", "First");
    EXPECT_TRUE(waitFor(true));
    const int written = a.recovery->copiesWritten();
    // Changes that never stop (a fade) are copied at the longest wait.
    t.restart();
    while (a.recovery->copiesWritten() == written && t.elapsed() < 10000) {
        a.console.setSlider(1, static_cast<int>(t.elapsed() / 10 % 100));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    EXPECT_GT(a.recovery->copiesWritten(), written);
    // A save takes it away; the next change brings it back; a quit takes it away.
    EXPECT_TRUE(a.show->saveShow(a.path("x.shw")));
    EXPECT_TRUE(waitFor(false));
    a.cues->recordCue("A", "2", "3", "Second");
    EXPECT_TRUE(waitFor(true));
    a.recovery->endSession();
    EXPECT_FALSE(QFile::exists(copy));
    a.cues->recordCue("A", "3", "3", "Third");
    t.restart();
    while (t.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    a.waitIdle();
    EXPECT_FALSE(QFile::exists(copy));
}

TEST(Recovery, ACopyThatCannotBeWrittenSaysWhyOnce)
{
    QTemporaryDir dir;
    const QString notAFolder = dir.filePath("plain");
    ShowDesk::write(notAFolder, "x");
    RecoveryDesk a(notAFolder);
    a.buildStage();
    a.recovery->takeCopyNow();
    a.waitIdle();
    QElapsedTimer t;
    t.start();
    while (a.dialogs.messages().isEmpty() && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(a.dialogs.messages().size(), 1);
    EXPECT_TRUE(a.dialogs.messages()[0].contains("Not a directory")) << a.dialogs.messages()[0].toStdString();
    EXPECT_FALSE(a.dialogs.messages()[0].contains("Unknown error"));
    a.recovery->takeCopyNow();
    a.waitIdle();
    QCoreApplication::processEvents();
    EXPECT_EQ(a.dialogs.messages().size(), 1);
}

TEST(Recovery, ADamagedCopyIsReportedAndKeptAndTheDeskStartsAsUsual)
{
    QTemporaryDir folder;
    {
        RecoveryDesk a(folder.path());
        a.buildStage();
        a.recovery->takeCopyNow();
        a.waitIdle();
        QFile f(a.recovery->copyPath());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const QByteArray bytes = f.readAll();
        f.resize(bytes.indexOf("<SHOW>") + 200); // cut inside the show
    }
    RecoveryDesk b(folder.path());
    b.cues->setText(CueStore::Text::ShowName, "Matinee");
    b.console.setChannelLabel(0, "House left");
    b.dialogs.answer("Yes");
    EXPECT_FALSE(b.recovery->offerAtStart());
    ASSERT_FALSE(b.dialogs.messages().isEmpty());
    EXPECT_TRUE(b.dialogs.messages().last().contains("could not be read"));
    // The show in the copy was read whole before any of it reached the desk.
    EXPECT_EQ(b.cues->text(CueStore::Text::ShowName), "Matinee");
    EXPECT_EQ(b.state().chanLabel[0], "House left");
    EXPECT_TRUE(QFile::exists(b.recovery->keptPath()));
    EXPECT_FALSE(QFile::exists(b.recovery->copyPath()));
}

TEST(RecoveryFile, DamagedStageLinesAreRefused)
{
    RecoveryCopy copy;
    copy.stage.numChannels = 2;
    copy.stage.sliders = {0, 50, 100, 7};
    copy.stage.subLevels = {255};
    copy.stage.subContents = {{100, 3}};
    copy.show.numChannels = 2;
    const QString good = recoveryFileText(copy);
    StageData st;
    QString show, reason;
    ASSERT_TRUE(parseRecoveryFile(good, &st, &show, &reason)) << reason.toStdString();
    EXPECT_EQ(st.sliders, copy.stage.sliders);
    EXPECT_TRUE(show.startsWith("\"Lumivardenix Version 1.6\""));
    const struct {
        const char* from;
        const char* to;
    } damage[] = {
        {"Recovery 1", "Recovery X"}, // not a copy of this console
        {",2,0,0,0", ",600,0,0,0"},  // more channels than a console has
        {"0,50,100,7", "0,50,101,7"}, // a fader beyond its travel
        {"\"<SHOW>\"", "\"<SHOE>\""}, // no show
    };
    for (const auto& d : damage) {
        QString bad = good;
        bad.replace(QString::fromLatin1(d.from), QString::fromLatin1(d.to));
        ASSERT_NE(bad, good) << d.from;
        EXPECT_FALSE(parseRecoveryFile(bad, &st, &show, &reason)) << d.from;
        EXPECT_FALSE(reason.isEmpty());
    }
    EXPECT_FALSE(parseRecoveryFile(good.left(good.indexOf("<SHOW>") - 5), &st, &show, &reason));
}

// A failed write keeps the old copy whole and gives the system's reason.
TEST(RecoveryFile, AFailedWriteKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("recovery.lrc");
    QString reason;
    ASSERT_TRUE(writeFileSafely(path, "old copy", &reason)) << reason.toStdString();
    // A folder stands where a copy should go: nothing is written, and the reason is said.
    const QString blocked = dir.filePath("blocked.lrc");
    ASSERT_TRUE(QDir().mkdir(blocked));
    EXPECT_FALSE(writeFileSafely(blocked, "new copy", &reason));
    EXPECT_EQ(reason, "Is a directory");
    EXPECT_TRUE(QFileInfo(blocked).isDir());
    EXPECT_EQ(ShowDesk::read(path), "old copy");

    // The disk fills up part-way (a file-size limit in a child process).
    const QByteArray big(64 * 1024, 'x');
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        QString why;
        const bool ok = writeFileSafely(path, big, &why);
        const QByteArray out = (ok ? QByteArray("written") : why.toUtf8());
        (void)!::write(fds[1], out.constData(), static_cast<size_t>(out.size()));
        ::_exit(0);
    }
    ::close(fds[1]);
    char buffer[256] = {};
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer - 1);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(QString::fromUtf8(buffer, static_cast<int>(std::max<ssize_t>(n, 0))), "File too large");
    EXPECT_EQ(ShowDesk::read(path), "old copy");
    // No temporary file is left beside the copy.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList({"blocked.lrc", "recovery.lrc"}));
    ASSERT_TRUE(writeFileSafely(path, big, &reason));
    EXPECT_EQ(ShowDesk::read(path), big);
}

} // namespace
} // namespace lumi

namespace lumi {
namespace {

TEST(Recovery, ALabelTypedAloneIsAChangeTheCopyKeeps)
{
    QTemporaryDir folder;
    {
        RecoveryDesk a(folder.path());
        a.recovery->quietMs = 30;
        a.recovery->longestWaitMs = 200;
        ASSERT_TRUE(a.show->saveShow(a.path("plain.shw")));
        a.state().currentShow = a.path("plain.shw");
        a.waitIdle();
        ASSERT_EQ(a.state().showModified, kFalse);
        // Only a label typed on the fader window: the show is modified and copied.
        for (const QString& t : {QStringLiteral("S"), QStringLiteral("Spot")})
            a.console.editChannelLabel(0, t);
        EXPECT_EQ(a.state().showModified, kTrue);
        QElapsedTimer t;
        t.start();
        while (!QFile::exists(a.recovery->copyPath()) && t.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            a.recovery->waitUntilIdle(10);
        }
        ASSERT_TRUE(QFile::exists(a.recovery->copyPath()));
    } // no quit

    RecoveryDesk b(folder.path());
    b.dialogs.answer("Yes");
    ASSERT_TRUE(b.recovery->offerAtStart());
    EXPECT_EQ(b.state().chanLabel[0], "Spot");
}

} // namespace
} // namespace lumi
