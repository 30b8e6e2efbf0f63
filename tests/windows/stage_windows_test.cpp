// The stage at a glance and keys that work everywhere, on real windows offscreen: LIVE and
// NEXT with the fade in the run console, the blackout banner, the output status, the desk's
// keys from every window, a held flash under key auto-repeat, and the mark of a changed show.
#include "platform/SettingsStore.h"
#include "support/DeskFixture.h"
#include "support/OperatorKeys.h"
#include "windows/frmMain.h"
#include "windows/frmRun.h"
#include "windows/frmSubmasters.h"
#include "windows/SubFader.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace lumi;

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

class StageWindowsTest : public ::testing::Test {
protected:
    frmRun& run() { return *qobject_cast<frmRun*>(fx.desk->window(Window::Run)); }
    frmMain& main() { return *fx.desk->mainWindow(); }
    Console& console() { return fx.desk->console(); }
    void recordCues(int count, const QString& fade)
    {
        for (int n = 1; n <= count; ++n) {
            console().setSlider(0, 100 - 10 * n);
            fx.desk->cues().recordCue("A", QString::number(n), fade, "Look " + QString::number(n));
        }
        fx.desk->cues().loadSceneA("1");
        fx.desk->cues().loadSceneB("2");
        console().state().showModified = kFalse;
    }
    bool waitFadeEnd(int ms = 10000)
    {
        return QTest::qWaitFor([this] { return !fx.desk->playback().fading(); }, ms);
    }
    static void key(QWidget* w, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { operatorKey(w, k, m); }
    DeskFixture fx{4};
};

} // namespace

TEST_F(StageWindowsTest, RunConsoleShowsLiveNextAndTheRunningFade)
{
    recordCues(3, "3");
    EXPECT_EQ(run().liveNumber()->text(), "Cue 1");
    EXPECT_EQ(run().liveTitle()->text(), "Look 1");
    EXPECT_EQ(run().nextCue()->text(), "NEXT: Cue 2  Look 2");
    EXPECT_GT(run().liveNumber()->font().pointSizeF(), run().nextCue()->font().pointSizeF() * 1.5);

    fx.desk->runTexts().set(RunTexts::Rate, "3");
    fx.desk->playback().cmdGo_Click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return run().fadeProgress()->value() > 100; }, 10000));
    EXPECT_TRUE(fx.desk->playback().fading());
    EXPECT_EQ(run().liveNumber()->text(), "Cue 2");
    EXPECT_EQ(run().nextCue()->text(), "NEXT: Cue 3  Look 3");
    EXPECT_TRUE(run().timeLeft()->text().startsWith("Time left: "));
    EXPECT_TRUE(run().timeLeft()->text().endsWith(" s"));
    fx.desk->playback().cmdCut_Click();
    ASSERT_TRUE(waitFadeEnd());
    EXPECT_EQ(run().fadeProgress()->value(), 0);
    EXPECT_EQ(run().timeLeft()->text(), "Time left: -");

    // Into the last cue, then Go once more: the console says so and the stage stays.
    fx.desk->runTexts().set(RunTexts::Rate, "0");
    fx.desk->playback().cmdGo_Click();
    ASSERT_TRUE(waitFadeEnd());
    EXPECT_EQ(run().liveNumber()->text(), "Cue 3");
    EXPECT_EQ(run().nextCue()->text(), "NEXT: End of cue list");
    const int xfader = console().state().xfader;
    run().findChild<QPushButton*>("cmdGo")->click();
    EXPECT_FALSE(fx.desk->playback().fading());
    EXPECT_EQ(console().state().xfader, xfader);
    EXPECT_EQ(run().notice()->text(), "End of cue list");
}

TEST_F(StageWindowsTest, BlackoutShowsABannerInBothWindowsAndSaysPressed)
{
    auto* button = run().findChild<QPushButton*>("cmdBlackout");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(run().blackoutBanner()->isHidden());
    EXPECT_TRUE(main().blackoutBanner()->isHidden());
    button->click();
    ASSERT_EQ(console().state().blackout, kTrue);
    EXPECT_TRUE(run().blackoutBanner()->isVisible());
    EXPECT_EQ(run().blackoutBanner()->text(), "BLACKOUT");
    EXPECT_TRUE(main().blackoutBanner()->isVisible());
    EXPECT_EQ(main().blackoutBanner()->text(), "BLACKOUT");
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->state().checkable);
    EXPECT_TRUE(a->state().checked);

    // The desk's key from another window turns it off: banners go, the button is up.
    QWidget* list = fx.desk->window(Window::CueList);
    key(list, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(console().state().blackout, kFalse);
    EXPECT_TRUE(run().blackoutBanner()->isHidden());
    EXPECT_TRUE(main().blackoutBanner()->isHidden());
    EXPECT_FALSE(a->state().checked);
}

TEST_F(StageWindowsTest, PlaybackAndWindowKeysWorkFromEveryWindow)
{
    recordCues(8, "0"); // a Go for every window, before the end of the list
    fx.desk->runTexts().set(RunTexts::Rate, "0");
    for (Window w : {Window::Main, Window::CueList, Window::Command, Window::Submasters, Window::Output, Window::Patch}) {
        fx.desk->showWindow(w);
        QWidget* win = fx.desk->window(w);
        ASSERT_NE(win, nullptr);
        const int before = console().state().xfader;
        key(win, Qt::Key_G, Qt::ControlModifier);
        ASSERT_TRUE(waitFadeEnd()) << static_cast<int>(w);
        EXPECT_NE(console().state().xfader, before) << "Ctrl+G from window " << static_cast<int>(w);
        key(win, Qt::Key_O, Qt::ControlModifier);
        EXPECT_EQ(console().state().blackout, kTrue) << static_cast<int>(w);
        key(win, Qt::Key_O, Qt::ControlModifier);
        EXPECT_EQ(console().state().blackout, kFalse) << static_cast<int>(w);
    }
    // F4 from the run console shows the cue list; F3 from the cue list the run console.
    fx.desk->window(Window::CueList)->hide();
    key(&run(), Qt::Key_F4);
    EXPECT_TRUE(fx.desk->window(Window::CueList)->isVisible());
    run().hide();
    key(fx.desk->window(Window::CueList), Qt::Key_F3);
    EXPECT_TRUE(run().isVisible());
    key(fx.desk->window(Window::CueList), Qt::Key_F9);
    ASSERT_NE(fx.desk->window(Window::Patch), nullptr);
    EXPECT_TRUE(fx.desk->window(Window::Patch)->isVisible());
}

TEST_F(StageWindowsTest, CtrlCInTheFadeTimeBoxCopiesAndLeavesTheStage)
{
    recordCues(3, "0");
    QLineEdit* rate = run().txtRate();
    rate->setFocus();
    rate->setText("2.5");
    rate->selectAll();
    QApplication::clipboard()->setText("before");
    const int xfader = console().state().xfader;
    key(rate, Qt::Key_C, Qt::ControlModifier);
    QTest::qWait(50);
    EXPECT_FALSE(fx.desk->playback().fading());
    EXPECT_EQ(console().state().xfader, xfader);
    EXPECT_EQ(QApplication::clipboard()->text(), "2.5");
    // Outside a text box Ctrl+C is still Cut.
    key(run().sliderXfader(), Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(waitFadeEnd());
    EXPECT_EQ(console().state().xfader, 255);
}

TEST_F(StageWindowsTest, AHeldFlashSurvivesKeyAutoRepeatAndPageTabs)
{
    fx.desk->showWindow(Window::Submasters);
    auto* subs = qobject_cast<frmSubmasters*>(fx.desk->window(Window::Submasters));
    ASSERT_NE(subs, nullptr);
    console().setSubmasterLevel(0, 40);
    console().setSubmasterLevel(8, 70);
    FlashButton* flash = subs->strip(0).cmdFlash;
    flash->setFocus();
    QSignalSpy levels(&console(), &Console::submasterLevelChanged);
    auto send = [&](QEvent::Type type, bool autoRepeat) {
        QKeyEvent e(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), autoRepeat);
        QApplication::sendEvent(flash, &e);
    };
    send(QEvent::KeyPress, false);
    ASSERT_EQ(console().state().submasters[0].level, 255);
    // Held for a while: the window system repeats the key as release/press pairs, marked as
    // repeats, or unmarked when the pair's press was not queued yet at the release.
    for (int i = 0; i < 40; ++i) {
        const bool marked = i % 3 != 0;
        send(QEvent::KeyRelease, marked);
        send(QEvent::KeyPress, marked);
        ASSERT_EQ(console().state().submasters[0].level, 255) << "repeat " << i;
        QTest::qWait(i % 10 == 0 ? 2 * FlashButton::kSpaceReleaseMs : 5); // the repeat rate, and a slow one
    }
    // Another page while held: the flash stays on submaster 1; submaster 9 is untouched.
    ASSERT_GE(subs->tabStrip()->count(), 2);
    QTest::mouseClick(subs->tabStrip(), Qt::LeftButton, {}, subs->tabStrip()->tabRect(1).center());
    ASSERT_EQ(subs->tabStrip()->currentIndex(), 1);
    send(QEvent::KeyRelease, true);
    send(QEvent::KeyPress, true);
    EXPECT_EQ(console().state().submasters[0].level, 255);
    EXPECT_EQ(console().state().submasters[8].level, 70);
    for (const QList<QVariant>& change : levels)
        EXPECT_EQ(change.at(0).toInt() == 0 ? change.at(1).toInt() : 255, 255) << "submaster 1 dropped";
    send(QEvent::KeyRelease, false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return console().state().submasters[0].level == 40; }, 5000));
    EXPECT_EQ(console().state().submasters[8].level, 70);
    EXPECT_FALSE(flash->held());
}

TEST_F(StageWindowsTest, OutputStatusWithNoInterfaceChosen)
{
    EXPECT_TRUE(main().outputStatus()->isVisible());
    EXPECT_EQ(main().outputStatus()->text(), "No DMX output  |  Art-Net off  |  sACN off");
}

TEST_F(StageWindowsTest, ChangedShowCarriesAMarkInTheCaptions)
{
    QWidget* list = fx.desk->window(Window::CueList);
    const QString mainTitle = main().windowTitle();
    const QString listTitle = list->windowTitle();
    ASSERT_FALSE(mainTitle.endsWith(" *"));
    fx.desk->cues().recordCue("A", "7", "", "");
    EXPECT_TRUE(QTest::qWaitFor([&] { return main().windowTitle() == mainTitle + " *"; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->windowTitle() == listTitle + " *"; }, 5000));
    // A resize keeps the mark.
    main().resize(main().width() + 30, main().height());
    EXPECT_TRUE(main().windowTitle().endsWith(" *"));
    console().state().showModified = kFalse; // saved
    EXPECT_TRUE(QTest::qWaitFor([&] { return main().windowTitle() == mainTitle; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->windowTitle() == listTitle; }, 5000));
}

TEST(StageOutput, AnAbsentDmxUsbProNeverShowsFramesAsSent)
{
    QTemporaryDir dir;
    SettingsStore settings(dir.path());
    settings.write("Lumivardenix", "Startup", "numChannels", "4");
    settings.write("Lumivardenix", "Startup", "currentShow", dir.path() + "/none.shw");
    settings.write("Lumivardenix", "Startup", "DeviceType", "DMXUSBpro");
    settings.write("Lumivardenix", "Startup", "PortNumber", "97"); // no such port
    ScriptedDialogs dialogs;
    RecordingHelp help;
    Desk desk(dialogs, settings, help);
    desk.start();
    desk.console().setSlider(0, 0);
    desk.console().updateLevels();
    EXPECT_FALSE(desk.console().monitorMessage().contains("7E")) << desk.console().monitorMessage().toStdString();
    const QString status = desk.mainWindow()->outputStatus()->text();
    EXPECT_TRUE(status.startsWith("DMX USB Pro port 97: not connected")) << status.toStdString();
}

TEST_F(StageWindowsTest, CtrlZUndoesTheCueListButNotInsideATextBox)
{
    recordCues(3, "1");
    QWidget* list = fx.desk->window(Window::CueList);
    key(list, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(fx.desk->cues().table().rowOf("3"), -1); // the last record undone
    key(list, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_NE(fx.desk->cues().table().rowOf("3"), -1);
    // In the fade time box Ctrl+Z undoes the typing there.
    QLineEdit* rate = run().txtRate();
    rate->setFocus();
    key(rate, Qt::Key_End);
    key(rate, Qt::Key_5);
    ASSERT_EQ(rate->text(), "15");
    key(rate, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(rate->text(), "1");
    EXPECT_NE(fx.desk->cues().table().rowOf("3"), -1);
}
