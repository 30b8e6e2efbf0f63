// Shut-down when the settings file cannot be written, the "Show DMX levels" mark kept in the
// settings, and the output monitor's caption across a reload.
#include "mixer/DmxOutput.h"
#include "platform/ScriptedDialogs.h"
#include "platform/SettingsStore.h"
#include "state/Console.h"
#include "state/Lifecycle.h"
#include "state/Numbers.h"
#include "support/FakeDeskWindows.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lumi;

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// An output whose device opens or fails to open, as a real back-end sets the caption.
struct CaptionOutput : DmxOutput {
    explicit CaptionOutput(Console& c) : console(c) {}
    void openDmxDevice() override
    {
        if (opens)
            console.setMonitorCaption("DMX Output on Enttec Open DMX USB");
    }
    void sendDmx() override {}
    void closeDmxDevice() override {}
    Console& console;
    bool opens = true;
};

struct Desk {
    explicit Desk(const QString& settingsFolder) : settings(settingsFolder), life(console, settings, dialogs, windows)
    {
        life.loadShow = [](const QString&) {};
    }
    SettingsStore settings;
    ScriptedDialogs dialogs;
    FakeDeskWindows windows;
    Console console;
    Lifecycle life;
};

} // namespace

TEST(SettingsFault, AStoreThatCannotBeWrittenSaysSoOnSync)
{
    QTemporaryDir dir;
    // A plain file where the configuration folder should be: nothing can be written below
    // it, whoever runs the test.
    QFile blocker(dir.filePath("config"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SettingsStore blocked(dir.filePath("config/Lumivardenix"));
    blocked.write("Lumivardenix", "Startup", "mainTop", "1");
    EXPECT_FALSE(blocked.sync());
    EXPECT_TRUE(blocked.sync()); // told once: nothing new failed since

    SettingsStore fine(dir.filePath("fine"));
    fine.write("Lumivardenix", "Startup", "mainTop", "1");
    EXPECT_TRUE(fine.sync());
}

TEST(SettingsFault, ShutDownTellsTheOperatorOnceNamingTheFile)
{
    QTemporaryDir dir;
    QFile blocker(dir.filePath("config"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Desk d(dir.filePath("config/Lumivardenix"));
    d.life.startUp();
    d.life.shutDown();
    const QStringList shown = d.dialogs.messages();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(QDir::toNativeSeparators(d.settings.filePath("Lumivardenix")))) << shown[0].toStdString();
    // The rest of shut-down still ran.
    EXPECT_EQ(d.windows.log.last(), "closeOtherWindows");

    // A writable store: no message.
    QTemporaryDir ok;
    Desk fine(ok.path());
    fine.life.startUp();
    fine.life.shutDown();
    EXPECT_TRUE(fine.dialogs.messages().isEmpty());
}

TEST(SettingsFault, ShowDmxLevelsMarkIsKeptInTheSettings)
{
    QTemporaryDir dir;
    {
        Desk d(dir.path());
        d.life.startUp();
        EXPECT_FALSE(d.console.showDmxLevels()); // absent: percent
        d.console.setShowDmxLevels(true);
        d.life.shutDown();
        EXPECT_EQ(d.settings.read("Lumivardenix", "Startup", "ShowDmxLevels", "<absent>"), "-1");
    }
    Desk again(dir.path());
    again.life.startUp();
    EXPECT_TRUE(again.console.showDmxLevels());
    again.console.setShowDmxLevels(false);
    again.life.shutDown();
    EXPECT_EQ(again.settings.read("Lumivardenix", "Startup", "ShowDmxLevels", "<absent>"), "0");
}

TEST(SettingsFault, MonitorCaptionAfterAReloadNamesOnlyAnOpenDevice)
{
    QTemporaryDir dir;
    Desk d(dir.path());
    CaptionOutput out(d.console);
    d.console.setOutput(&out);
    d.life.startUp();
    EXPECT_EQ(d.console.monitorCaption(), "DMX Output on Enttec Open DMX USB");
    d.console.setMonitorMessage("5 bytes: 7E 06 ...");

    // The device no longer opens: the reloaded monitor is plain "DMX Output".
    out.opens = false;
    d.dialogs.answer("8");
    d.life.askNumChannels();
    EXPECT_EQ(d.console.numChannels(), 8);
    EXPECT_EQ(d.console.monitorCaption(), "DMX Output");
    EXPECT_EQ(d.console.monitorMessage(), "");

    // It opens again: the caption names it.
    out.opens = true;
    d.dialogs.answer("9");
    d.life.askNumChannels();
    EXPECT_EQ(d.console.monitorCaption(), "DMX Output on Enttec Open DMX USB");
}

TEST(SettingsFault, LevelsInDmxAndBack)
{
    // What a fader at this level sends with the crossfader and grand master full.
    struct Case { int percent; int dmx; };
    for (const Case c : {Case{0, 0}, Case{1, 2}, Case{50, 127}, Case{99, 252}, Case{100, 255}}) {
        EXPECT_EQ(percentToDmx(c.percent), c.dmx) << c.percent;
        EXPECT_EQ(dmxToPercent(c.dmx), c.percent) << c.dmx; // shown levels read back unchanged
    }
    // Typed DMX levels: to the nearest percent, halves to even, limited to 0..100.
    EXPECT_EQ(dmxToPercent(128), 50);  // 50.196
    EXPECT_EQ(dmxToPercent(6.375), 2); // 2.5 -> 2
    EXPECT_EQ(dmxToPercent(300), 100);
    EXPECT_EQ(dmxToPercent(-4), 0);
    // A level typed at the desk is read as percent, or with the mark set as DMX 0..255; the
    // percent value then follows the rules of the place where it was typed.
    Console c;
    EXPECT_DOUBLE_EQ(c.typedLevelToPercent(" 128"), 128);
    c.setShowDmxLevels(true);
    EXPECT_NEAR(c.typedLevelToPercent(" 128"), 50.196, 0.001);
    EXPECT_DOUBLE_EQ(c.typedLevelToPercent("255"), 100);
    EXPECT_DOUBLE_EQ(c.typedLevelToPercent("x"), 0);
}
