// Start-up, shut-down and the number of channels, with a real settings file.
#include "mixer/DmxOutput.h"
#include "platform/ScriptedDialogs.h"
#include "platform/SharedFileDialog.h"
#include "show/CueStore.h"
#include "show/ShowFile.h"
#include "show/SoftPatch.h"
#include "state/RunTexts.h"
#include "platform/SettingsStore.h"
#include "state/Console.h"
#include "state/Lifecycle.h"
#include "support/FakeDeskWindows.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace lumi;

namespace {

struct RecordingOutput : DmxOutput {
    QStringList calls;
    void openDmxDevice() override { calls << "open"; }
    void sendDmx() override { calls << "send"; }
    void closeDmxDevice() override { calls << "close"; }
};

class LifecycleTest : public ::testing::Test {
protected:
    LifecycleTest()
        : settings(dir.path()), life(console, settings, dialogs, windows), cues(console, run, dialogs), files(dialogs),
          patch(console, dialogs, files), show(console, cues, patch, dialogs, files)
    {
        console.setOutput(&output);
        // The console's own show file operations, counted.
        life.loadShow = [this](const QString& path) {
            loaded << path;
            show.loadShow(path);
        };
        life.saveShow = [this] {
            ++saves;
            return show.mnuSaveShow_Click();
        };
        life.resetPatch = [this] { patch.resetToDefault(); };
        life.askToSavePatch = [this] { return patch.askToSave(); };
        life.showChannels = [](const QString& path) { return ShowFile::channelsOf(path); };
    }
    QString path(const QString& name) const { return dir.path() + "/" + name; }
    void store(const QString& key, const QString& text) { settings.write("Lumivardenix", "Startup", key, text); }
    QString stored(const QString& key) { return settings.read("Lumivardenix", "Startup", key, "<absent>"); }
    double placed(Window w, Edge e) { return windows.geometry(w, e); }
    bool isPlaced(Window w, Edge e) { return windows.placed.count({w, e}) > 0; }

    // Each test works in a folder of its own, so "default.shw" beside the console is its alone
    // (tests run side by side).
    struct WorkingFolder {
        explicit WorkingFolder(const QString& path) : old(QDir::currentPath()) { QDir::setCurrent(path); }
        ~WorkingFolder() { QDir::setCurrent(old); }
        QString old;
    };
    QTemporaryDir dir;
    WorkingFolder workingFolder{dir.path()};
    SettingsStore settings;
    ScriptedDialogs dialogs;
    FakeDeskWindows windows;
    RecordingOutput output;
    Console console;
    Lifecycle life;
    RunTexts run;
    CueStore cues;
    SharedFileDialog files;
    SoftPatch patch;
    ShowFile show;
    QStringList loaded;
    int saves = 0;
};

TEST_F(LifecycleTest, FirstStartWithEmptySettingsUsesTheDefaults)
{
    life.startUp();
    const auto& s = console.state();
    EXPECT_EQ(s.numChannels, 16);
    EXPECT_EQ(s.sliderChan.size(), 32u);
    EXPECT_EQ(windows.log.first(), "caption Quorvantel  16");
    EXPECT_EQ(placed(Window::Main, Edge::Top), 3630);
    EXPECT_EQ(placed(Window::Main, Edge::Left), 0);
    EXPECT_EQ(placed(Window::Main, Edge::Width), 6000);
    EXPECT_EQ(placed(Window::Run, Edge::Top), 3630);
    EXPECT_EQ(placed(Window::Run, Edge::Left), 10900);
    EXPECT_EQ(placed(Window::CueList, Edge::Top), 0);
    EXPECT_EQ(placed(Window::CueList, Edge::Left), 13440);
    EXPECT_EQ(placed(Window::CueList, Edge::Height), 6000);
    EXPECT_EQ(s.currentShow, "default.shw");
    EXPECT_EQ(s.deviceType, "openDMXUSB");
    EXPECT_EQ(s.portNumber, 1);
    // No show was ever loaded and there is no default.shw in the working folder: an empty
    // desk opens without a word.
    EXPECT_TRUE(loaded.isEmpty());
    EXPECT_TRUE(dialogs.messages().isEmpty());
    // No place stored: the windows take the arranged places, after the stored defaults.
    EXPECT_GT(windows.log.indexOf("arrangeFirstStart"), windows.log.indexOf("show 2"));
    // The device is opened after the show is loaded, then the first mix sends the first frame.
    EXPECT_EQ(output.calls, (QStringList{"open", "send"}));
    for (int k = 1; k <= kDmxSlots; ++k)
        ASSERT_EQ(s.softPatch[k - 1], k);
    EXPECT_EQ(s.numSubmasters, 16);
    EXPECT_EQ(s.submasters[0].label, "Sub 1");
    EXPECT_EQ(s.submasters[255].label, "Sub 256");
    EXPECT_EQ(s.submasters[256].label, "");
    EXPECT_EQ(s.submasters[300].label, "");
    // Windows: strips laid out, then output monitor, run console and cue list shown in order.
    const int draw = windows.log.indexOf("drawMainForm");
    EXPECT_EQ(windows.log.mid(draw, 4),
              (QStringList{"drawMainForm", "show 3", "show 1", "show 2"}));
}

TEST_F(LifecycleTest, FirstStartLoadsADefaultShowBesideTheConsole)
{
    QFile f("default.shw");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\"Lumivardenix Version 1.6\"\r\n\"Beside\",\"\",16,16,\"\"\r\n");
    f.close();
    life.startUp();
    QFile::remove("default.shw");
    EXPECT_EQ(loaded, QStringList{"default.shw"});
}

TEST_F(LifecycleTest, AShowLoadedBeforeThatHasGoneIsReported)
{
    store("currentShow", path("gone.shw"));
    life.startUp();
    EXPECT_EQ(loaded, QStringList{path("gone.shw")});
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_TRUE(dialogs.messages().first().startsWith("Can't load show file: "));
}

TEST_F(LifecycleTest, StoredValuesAreAppliedAndSmallWidthsIgnored)
{
    store("mainTop", "0");
    store("mainWidth", "500");
    store("cueListWidth", "501");
    store("runLeft", "1234.5");
    store("numChannels", "24");
    store("DeviceType", "DMXUSBpro");
    store("PortNumber", "3");
    store("currentShow", "/shows/hamlet.shw");
    life.startUp();
    EXPECT_EQ(console.state().numChannels, 24);
    EXPECT_TRUE(isPlaced(Window::Main, Edge::Top));
    EXPECT_EQ(placed(Window::Main, Edge::Top), 0);
    EXPECT_FALSE(isPlaced(Window::Main, Edge::Width));
    EXPECT_EQ(placed(Window::CueList, Edge::Width), 501);
    EXPECT_EQ(placed(Window::Run, Edge::Left), 1234.5);
    EXPECT_EQ(console.state().deviceType, "DMXUSBpro");
    EXPECT_EQ(console.state().portNumber, 3);
    EXPECT_EQ(loaded, QStringList{"/shows/hamlet.shw"});
    // A place stored: the windows come back where they were left.
    EXPECT_FALSE(windows.log.contains("arrangeFirstStart"));
}

TEST_F(LifecycleTest, AShowStoredButNoPlaceTakesTheArrangedPlaces)
{
    // The show is stored as it is opened; the places only at a normal quit. A console that
    // was killed before it ever quit comes back laid out for the screen, not on the fixed
    // places that overlap.
    store("currentShow", path("gone.shw"));
    life.startUp();
    EXPECT_GT(windows.log.indexOf("arrangeFirstStart"), windows.log.indexOf("show 2"));
}

TEST_F(LifecycleTest, BadSettingsNeverStopTheConsole)
{
    const struct {
        const char* stored;
        int channels;
    } table[] = {{"0", 16}, {"-4", 16}, {"600", 512}, {"abc", 16}, {"", 16}, {"99999999", 16}, {"12.5", 12}, {"1", 1}};
    for (const auto& row : table) {
        console.state().numChannels = 0; // a fresh process
        store("numChannels", row.stored);
        store("mainTop", "top of the screen");
        store("PortNumber", "COM3");
        life.startUp();
        EXPECT_EQ(console.state().numChannels, row.channels) << '"' << row.stored << '"';
        EXPECT_EQ(placed(Window::Main, Edge::Top), 3630);
        EXPECT_EQ(console.state().portNumber, 1);
    }
}

TEST_F(LifecycleTest, ShutDownWritesEverySettingAndAStartReadsThemBack)
{
    life.startUp();
    windows.setGeometry(Window::Main, Edge::Top, 1500);
    windows.setGeometry(Window::Output, Edge::Left, 777.25);
    windows.setGeometry(Window::CueList, Edge::Width, 7200.6);
    console.state().deviceType = "OpenDMXUSB";
    output.calls.clear();
    dialogs.clear();
    life.shutDown();
    EXPECT_TRUE(dialogs.asked().empty()); // nothing modified: no question
    EXPECT_EQ(output.calls.last(), "close");
    EXPECT_EQ(windows.log.last(), "closeOtherWindows");

    QSettings ini(settings.filePath("Lumivardenix"), QSettings::IniFormat);
    ini.beginGroup("Startup");
    EXPECT_EQ(ini.childKeys().size(), 20); // the nineteen of the desk and "ShowDmxLevels"
    EXPECT_EQ(stored("mainTop"), "1500");
    EXPECT_EQ(stored("OutputLeft"), "777.25");
    EXPECT_EQ(stored("cueListWidth"), "7201");
    EXPECT_EQ(stored("numChannels"), "16");
    EXPECT_EQ(stored("DeviceType"), "OpenDMXUSB");

    // A new process reads the same desk back.
    Console again;
    FakeDeskWindows otherWindows;
    Lifecycle second(again, settings, dialogs, otherWindows);
    second.startUp();
    EXPECT_EQ(otherWindows.geometry(Window::Main, Edge::Top), 1500);
    EXPECT_EQ(otherWindows.geometry(Window::Output, Edge::Left), 777.25);
    EXPECT_EQ(otherWindows.geometry(Window::CueList, Edge::Width), 7201);
    EXPECT_EQ(again.state().deviceType, "OpenDMXUSB");
}

TEST_F(LifecycleTest, TheChosenOpenDmxUsbIsKeptByItsSerialNumber)
{
    // Never chosen: no key of its own.
    life.startUp();
    EXPECT_EQ(console.state().openDmxSerial, "");
    life.shutDown();
    EXPECT_EQ(stored("OpenDmxSerial"), "<absent>");

    // Chosen once: written, read back by the next start, and a return to any device is kept.
    console.state().openDmxSerial = "EN0DMX01";
    life.shutDown();
    EXPECT_EQ(stored("OpenDmxSerial"), "EN0DMX01");
    Console again;
    FakeDeskWindows otherWindows;
    Lifecycle second(again, settings, dialogs, otherWindows);
    second.startUp();
    EXPECT_EQ(again.state().openDmxSerial, "EN0DMX01");
    again.state().openDmxSerial.clear();
    second.shutDown();
    EXPECT_EQ(stored("OpenDmxSerial"), "");
}

TEST_F(LifecycleTest, ModifiedShowIsOfferedForSavingOnce)
{
    store("currentShow", path("first.shw"));
    life.startUp();
    dialogs.clear();
    console.state().showModified = kTrue;
    dialogs.answers({"Yes", "Opening night", path("first.shw")});
    EXPECT_TRUE(life.shutDown());
    ASSERT_EQ(dialogs.messages(), QStringList{"Save changes first?"});
    EXPECT_EQ(dialogs.asked()[0].buttons, Buttons::YesNoCancel);
    EXPECT_EQ(dialogs.asked()[2].file.initialName, path("first.shw"));
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(QFile::exists(path("first.shw")));

    dialogs.clear();
    console.state().showModified = kTrue;
    dialogs.answer("No");
    life.shutDown();
    EXPECT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(saves, 1);
}

TEST_F(LifecycleTest, NumberOfChannelsAnswers)
{
    const struct {
        const char* answer;
        int channels; // 0: nothing changes
    } table[] = {{"24", 24}, {"0", 0},    {"-5", 0},   {"600", 0}, {"", 0},     {"many", 0},
                 {"12.5", 12}, {" 8 faders", 8}, {"0.4", 0}, {"512", 512}, {"512.4", 0}, {"1", 1}};
    for (const auto& row : table) {
        console.state().numChannels = 0;
        store("numChannels", "16");
        life.startUp();
        dialogs.clear();
        loaded.clear();
        dialogs.answer(row.answer);
        life.askNumChannels();
        ASSERT_EQ(dialogs.prompts(),
                  QStringList{"Number of channels to control (number of sliders) -- Warning cues may be erased!"});
        EXPECT_EQ(dialogs.asked()[0].title, "Number of channels");
        EXPECT_EQ(dialogs.asked()[0].defaultAnswer, "16");
        if (row.channels == 0) {
            EXPECT_EQ(console.state().numChannels, 16) << '"' << row.answer << '"';
            EXPECT_TRUE(loaded.isEmpty());
        } else {
            EXPECT_EQ(console.state().numChannels, row.channels) << '"' << row.answer << '"';
            EXPECT_EQ(console.state().sliderChan.size(), 2u * row.channels);
            EXPECT_EQ(stored("numChannels"), QString::number(row.channels)); // written by the reload's shut-down
            EXPECT_EQ(loaded, QStringList{"default.shw"});                   // and the show loaded again
            EXPECT_EQ(console.state().showModified, kTrue);
        }
    }
}

TEST_F(LifecycleTest, ReloadAsksToSaveAModifiedShowAndLeavesItModified)
{
    life.startUp();
    console.state().showModified = kTrue;
    windows.log.clear();
    dialogs.clear();
    dialogs.answers({"32", "No"});
    life.askNumChannels();
    EXPECT_EQ(dialogs.messages().filter("Save").size(), 1);
    EXPECT_EQ(dialogs.messages().first(), "Save changes first?");
    EXPECT_EQ(console.state().showModified, kTrue);
    EXPECT_TRUE(windows.log.contains("destroyMainWindow"));
    EXPECT_EQ(windows.log.filter("caption").first(), "caption Quorvantel  32");
}

TEST_F(LifecycleTest, AYesWhoseSaveDidNotHappenKeepsTheConsoleAsItIs)
{
    life.startUp();
    console.state().showModified = kTrue;
    output.calls.clear();
    windows.log.clear();
    dialogs.answers({"Yes", "Show", ""}); // the save dialog is cancelled
    EXPECT_FALSE(life.shutDown());
    EXPECT_EQ(stored("numChannels"), "<absent>"); // nothing written, nothing closed
    EXPECT_FALSE(output.calls.contains("close"));
    EXPECT_FALSE(windows.log.contains("closeOtherWindows"));
    EXPECT_EQ(console.state().showModified, kTrue);

    // The same at Number of Channels: no reload, the channel count stays.
    dialogs.clear();
    dialogs.answers({"24", "Yes", ""});
    life.askNumChannels();
    EXPECT_EQ(console.state().numChannels, 16);
    EXPECT_FALSE(windows.log.contains("destroyMainWindow"));

    // An edited soft patch is offered for saving too.
    dialogs.clear();
    console.state().showModified = kFalse;
    console.state().patchModified = kTrue;
    dialogs.answers({"Yes", "rig", ""});
    EXPECT_FALSE(life.shutDown());
    dialogs.answers({"No"});
    EXPECT_TRUE(life.shutDown());
}

TEST_F(LifecycleTest, NumberOfChannelsKeepsTheCuesOfASavedShow)
{
    store("currentShow", path("default.shw"));
    life.startUp();
    cues.labelGrid();
    console.setSlider(0, 25); // Scene A fader 1 at 75 %
    cues.recordCue("A", "1", "3", "First look");
    ASSERT_EQ(console.state().showModified, kTrue);
    dialogs.clear();
    // Saved under a new name: the reload reads that file back.
    dialogs.answers({"24", "Yes", "My show", path("mine.shw")});
    life.askNumChannels();
    EXPECT_EQ(console.state().numChannels, 24);
    EXPECT_EQ(loaded.last(), path("mine.shw"));
    ASSERT_EQ(cues.table().rowOf("1"), 1);
    EXPECT_EQ(cues.table().cell(1, 3), "75");
    EXPECT_EQ(cues.table().cell(1, 2), "First look");
    EXPECT_EQ(cues.table().columns(), 24 + 3);
    EXPECT_EQ(console.state().currentShow, path("mine.shw"));
    EXPECT_EQ(stored("currentShow"), path("mine.shw"));
}

// Lowering the channel count below what the show asks for: the reload would refuse the
// show and leave an empty desk, so nothing reloads and the show stays on the desk.
TEST_F(LifecycleTest, AReloadTheShowWouldNotFitIsRefusedAndTheShowStays)
{
    store("currentShow", path("show.shw"));
    life.startUp();
    cues.labelGrid();
    console.setSlider(0, 25);
    cues.recordCue("A", "1", "3", "First look");
    ASSERT_TRUE(show.saveShow(path("show.shw")));
    for (const bool modified : {false, true}) {
        SCOPED_TRACE(modified ? "modified" : "saved");
        console.state().showModified = modified ? kTrue : kFalse;
        windows.log.clear();
        output.calls.clear();
        dialogs.clear();
        dialogs.answers({"8", "No"});
        life.askNumChannels();
        EXPECT_EQ(dialogs.messages().last(), "Can't load this show, it requires  16 fader channels (see Menu Settings)");
        EXPECT_EQ(console.state().numChannels, 16);
        EXPECT_EQ(cues.table().cell(1, 2), "First look");
        EXPECT_EQ(cues.text(CueStore::Text::ShowName), cues.text(CueStore::Text::ShowName));
        EXPECT_EQ(console.state().showModified, modified ? kTrue : kFalse);
        EXPECT_FALSE(windows.log.contains("destroyMainWindow"));
        EXPECT_FALSE(windows.log.contains("closeOtherWindows"));
        EXPECT_FALSE(output.calls.contains("close"));
        EXPECT_EQ(stored("numChannels"), "<absent>");
    }
    // A count the show fits reloads as before.
    dialogs.clear();
    dialogs.answers({"20", "No"});
    life.askNumChannels();
    EXPECT_EQ(console.state().numChannels, 20);
    EXPECT_EQ(cues.table().cell(1, 2), "First look");
}

// The quit question has a way back: Cancel (also Escape or the box's close button) keeps
// the console running with nothing written and nothing closed.
TEST_F(LifecycleTest, CancelAtTheQuitQuestionKeepsTheConsoleRunning)
{
    life.startUp();
    console.state().showModified = kTrue;
    output.calls.clear();
    windows.log.clear();
    dialogs.clear();
    dialogs.answers({"Cancel"});
    EXPECT_FALSE(life.shutDown());
    ASSERT_EQ(dialogs.asked().size(), 1u);
    EXPECT_EQ(dialogs.asked()[0].text, "Save changes first?");
    EXPECT_EQ(dialogs.asked()[0].buttons, Buttons::YesNoCancel);
    EXPECT_EQ(stored("numChannels"), "<absent>");
    EXPECT_FALSE(output.calls.contains("close"));
    EXPECT_FALSE(windows.log.contains("closeOtherWindows"));
    EXPECT_EQ(console.state().showModified, kTrue);
    EXPECT_EQ(saves, 0);
    // No goes on without saving.
    dialogs.answers({"No"});
    EXPECT_TRUE(life.shutDown());
    EXPECT_EQ(saves, 0);
}

// The settings file is a pipe: start-up neither waits on it nor writes into it, and says so.
TEST_F(LifecycleTest, ASettingsFileThatIsAPipeIsNeitherReadNorWritten)
{
    const QString ini = settings.filePath("Lumivardenix");
    QFile::remove(ini);
    ASSERT_EQ(mkfifo(QFile::encodeName(ini).constData(), 0600), 0);
    std::atomic<bool> done{false};
    std::atomic<bool> fired{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 1500 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!done) {
            fired = true;
            for (int i = 0; i < 50 && !done; ++i) { // let a waiting reader or writer go on
                const int r = ::open(QFile::encodeName(ini).constData(), O_RDONLY | O_NONBLOCK);
                const int w = ::open(QFile::encodeName(ini).constData(), O_WRONLY | O_NONBLOCK);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                if (r >= 0)
                    ::close(r);
                if (w >= 0)
                    ::close(w);
            }
        }
    });
    life.startUp();
    EXPECT_EQ(console.state().numChannels, 16);
    ASSERT_FALSE(dialogs.messages().isEmpty());
    EXPECT_TRUE(dialogs.messages().filter("is not read (it is not a regular file)").size() == 1)
        << dialogs.messages().join('|').toStdString();
    dialogs.clear();
    EXPECT_TRUE(life.shutDown());
    EXPECT_TRUE(dialogs.messages().filter("The settings could not be written").size() == 1);
    done = true;
    watchdog.join();
    EXPECT_FALSE(fired);
    QFileInfo info(ini);
    EXPECT_FALSE(info.isFile());
}

} // namespace
