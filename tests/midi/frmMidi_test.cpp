// Settings > MIDI on the offscreen platform: ports by name, Learn, the list of mappings with
// where each hardware fader stands, Delete with its question; and the whole desk: the menu
// opens the window, a button of the run console is a control to learn, and the mappings
// file beside the settings is read at start.
#include "MidiTestSupport.h"
#include "midi/frmMidi_ui.h"
#include "support/DeskFixture.h"
#include "support/WaitUntil.h"
#include "windows/frmMain.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QTreeWidget>

using namespace lumi;

namespace {

TEST(MidiWindow, LearnListDeleteAndPickUp)
{
    MidiDesk d(std::make_unique<FakeMidiInput>(), std::make_unique<FakeMidiOutput>());
    // The desk was built with fake ports, so the casts reach their port lists and deliver().
    auto& in = *static_cast<FakeMidiInput*>(d.input);
    in.available = {"nanoKONTROL2 MIDI 1"};
    static_cast<FakeMidiOutput*>(d.output)->available = {"nanoKONTROL2 MIDI 1"};
    frmMidi w(*d.midi, d.desk.dialogs);
    w.show();
    auto* input = w.findChild<QComboBox*>("cboMidiInput");
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->accessibleName(), "MIDI input port");
    EXPECT_NE(input->findText("nanoKONTROL2 MIDI 1"), -1);
    w.choosePorts("nanoKONTROL2 MIDI 1", "nanoKONTROL2 MIDI 1");
    EXPECT_EQ(input->currentText(), "nanoKONTROL2 MIDI 1");
    EXPECT_EQ(w.findChild<QLabel*>("lblMidiStatus")->text(), "Input: connected. Output: connected.");

    auto* learnButton = w.findChild<QAbstractButton*>("cmdLearn");
    EXPECT_EQ(learnButton->text(), "&Learn"); // Alt+L
    learnButton->click();
    auto* learn = w.findChild<QLabel*>("lblLearn");
    EXPECT_EQ(learn->text(), "Touch a control on the console");
    // While learning, a level set on the console counts as touching that strip. Learn then waits
    // for hardware.
    d.desk.console.setSubmasterLevel(0, 200); // the operator moves submaster 1
    EXPECT_EQ(learn->text(), "Move or press the hardware control for Submaster strip 1");
    // Status 0xB0 is a control change on channel 1: controller 7, value 10.
    in.deliver({0xB0, 7, 10});
    // The message is run on the console's thread, so the test polls rather than checking at once.
    ASSERT_TRUE(waitUntil([&] { return d.midi->mappings().size() == 1; }));
    EXPECT_EQ(learn->text(), "Mapped: Submaster strip 1 <- CC 7, channel 1, 0..127");
    auto* list = w.findChild<QTreeWidget*>("lstMappings");
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(w.rowText(0).mid(0, 2), (QStringList{"Submaster strip 1", "CC 7, channel 1, 0..127"}));
    // Where the hardware fader is until it picks up.
    ASSERT_TRUE(waitUntil([&] { return w.rowText(0).value(2) == "at 8%, move up to 78% to pick up"; }))
        << w.rowText(0).value(2).toStdString();
    // The row's figures come from 10 of 127 ≈ 8 % and the console's 200 of 255 ≈ 78 %. Going to
    // 127 passes that level, so the fader takes over.
    in.deliver({0xB0, 7, 127});
    ASSERT_TRUE(waitUntil([&] { return w.rowText(0)[2] == "in control"; }));

    // Delete asks first; No keeps it, Yes deletes it.
    list->setFocus();
    // Delete acts on the current row, so one must be selected.
    list->setCurrentItem(list->topLevelItem(0));
    // The scripted dialogs give this answer to the next question.
    d.desk.dialogs.answer("No");
    QTest::keyClick(list, Qt::Key_Delete);
    ASSERT_EQ(d.desk.dialogs.messages().size(), 1);
    EXPECT_EQ(d.desk.dialogs.messages()[0], "Delete the mapping of Submaster strip 1 (CC 7, channel 1, 0..127)?");
    EXPECT_EQ(d.midi->mappings().size(), 1u);
    d.desk.dialogs.answer("Yes");
    // The button asks the same question, answered Yes this time.
    w.findChild<QAbstractButton*>("cmdDelete")->click();
    EXPECT_TRUE(d.midi->mappings().empty());
    EXPECT_EQ(list->topLevelItemCount(), 0);
    // The file on disk is rewritten as well.
    EXPECT_TRUE(readMidiMappings(d.midi->mappingPath()).mappings.empty());

    // An unplugged device stays chosen and shows as waiting.
    in.available.clear();
    // poll() rescans the port lists and finds the input gone.
    d.midi->poll();
    EXPECT_EQ(w.findChild<QLabel*>("lblMidiStatus")->text(), "Input: waiting for nanoKONTROL2 MIDI 1. Output: connected.");
    // The combo keeps the chosen name, marked as not connected.
    EXPECT_NE(input->findText("nanoKONTROL2 MIDI 1 (not connected)"), -1);
}

TEST(MidiDeskWindow, TheMenuOpensItAndTheRunConsolesGoIsLearnt)
{
    DeskFixture fx;
    fx.desk->mainWindow()->findChild<QAction*>("mnuMidi")->trigger();
    ASSERT_NE(fx.desk->mainWindow()->window()->findChild<frmMidi*>(), nullptr);
    // Learn is started directly, so pressing Go on the Run window is the console control it sees.
    fx.desk->midi().startLearn();
    fx.desk->showWindow(Window::Run);
    auto* go = fx.desk->window(Window::Run)->findChild<QAbstractButton*>("cmdGo");
    ASSERT_NE(go, nullptr);
    QTest::mousePress(go, Qt::LeftButton);
    QTest::mouseRelease(go, Qt::LeftButton);
    EXPECT_EQ(fx.desk->midi().learnText(), "Move or press the hardware control for Go");
}

TEST(MidiDeskWindow, MappingsBesideTheSettingsAreReadAtStart)
{
    QTemporaryDir dir;
    {
        SettingsStore settings(dir.path());
        // The mappings file sits in the same folder as the settings file.
        QFile f(QFileInfo(settings.filePath("Lumivardenix")).absolutePath() + "/midi-mappings.txt");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("go note 1 60\nsub 1 cc 1 7\nnonsense\n");
    }
    SettingsStore settings(dir.path());
    settings.write("Lumivardenix", "Startup", "currentShow", dir.path() + "/none.shw");
    ScriptedDialogs dialogs;
    RecordingHelp help;
    Desk desk(dialogs, settings, help);
    desk.start();
    EXPECT_EQ(desk.midi().mappings().size(), 2u);
    bool told = false;
    // Start may show other messages too, so any message containing the report passes.
    for (const QString& m : dialogs.messages())
        told = told || m.contains("line 3: unknown target \"nonsense\"");
    EXPECT_TRUE(told) << dialogs.messages().join(" | ").toStdString();
    desk.shutDown();
}

} // namespace
