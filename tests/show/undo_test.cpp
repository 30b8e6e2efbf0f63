// The desk's undo history across its kinds of edit: cue list, channel labels, submasters
// and the soft patch. Each edit comes back and goes forward again, in the order made, at
// least 50 steps deep; an undo changes the output only through the edit it takes back; a
// show load or New Show starts afresh and a patch file load drops only the patch's steps.
#include "ShowDesk.h"

#include "show/SubmasterPanel.h"
#include "state/Numbers.h"

#include <QSignalSpy>

using namespace lumi;

namespace {

struct UndoDesk : ShowDesk {
    UndoDesk() : ShowDesk(4)
    {
        panel = std::make_unique<SubmasterPanel>(console, *cues, dialogs);
        // A lit stage: both scenes, the crossfader half way, a submaster up.
        cues->table().setCues({Cue{"1", "2", "Warm", {"50", "0", "20", "0"}}, Cue{"2", "2", "Cold", {"0", "80", "0", "0"}}});
        cues->loadSceneA("1");
        cues->loadSceneB("2");
        console.setCrossfader(128);
        console.setSubmasterLevel(0, 255);
        console.updateLevels();
        history().clear();
        state().showModified = kFalse;
    }
    UndoHistory& history() { return console.history(); }
    // A fader number typed into the patch's edit box on a row, one keystroke at a time.
    void typePatch(int row, const QString& text)
    {
        patch->gridClick(row, 1);
        for (int i = 1; i <= text.size(); ++i) {
            patch->txtSelectedChange(text.left(i));
            patch->txtSelectedKeyUp(text.at(i - 1).unicode());
        }
    }
    std::array<uint8_t, kDmxSlots> output() const { return console.state().dmxLevels; }
    std::unique_ptr<SubmasterPanel> panel;
};

} // namespace

TEST(DeskUndo, ChannelLabelTypingIsOneStepAndMarksTheShow)
{
    UndoDesk d;
    QSignalSpy labels(&d.console, &Console::channelLabelChanged);
    const auto out = d.output();
    const quint64 mixes = d.console.mixCount();
    for (const QString& t : {QStringLiteral("F"), QStringLiteral("Fr"), QStringLiteral("Front")})
        d.console.editChannelLabel(1, t);
    EXPECT_EQ(d.state().showModified, kTrue); // a label is part of the show
    EXPECT_EQ(d.history().undoCount(), 1);

    d.state().showModified = kFalse;
    ASSERT_TRUE(d.history().undo());
    EXPECT_EQ(d.state().chanLabel[1], "2");
    EXPECT_EQ(d.state().showModified, kTrue);
    EXPECT_EQ(labels.last().at(1).toString(), "2"); // the fader window shows it
    ASSERT_TRUE(d.history().redo());
    EXPECT_EQ(d.state().chanLabel[1], "Front");
    // A label changes nothing on stage: no mix, not a byte.
    EXPECT_EQ(d.console.mixCount(), mixes);
    EXPECT_EQ(d.output(), out);
    // The same text again is no edit; Scene B's boxes show fader numbers, not labels.
    d.console.editChannelLabel(1, "Front");
    d.console.editChannelLabel(5, "B row");
    EXPECT_EQ(d.history().undoCount(), 1);
    EXPECT_EQ(d.state().chanLabel[5], "2");
}

TEST(DeskUndo, SubmasterSetupComesBackAndOnlyItsChannelsMove)
{
    UndoDesk d;
    Submaster& sub = d.state().submasters[0];
    const auto before = d.output();

    // Cue 2 to submaster 1 (at full): fader 2 at 80 % comes up through it.
    d.dialogs.answers({"2"});
    d.panel->changeScene(0);
    ASSERT_EQ(sub.scene, 2.0);
    ASSERT_EQ(sub.contents[1], 80);
    const auto assigned = d.output();
    EXPECT_NE(assigned, before);
    d.dialogs.answers({"Specials"});
    d.panel->changeLabel(0);
    d.panel->independentClick(0, true);
    d.panel->ltpClick(0, true);
    d.dialogs.answers({"24"});
    d.panel->askNumberOfSubmasters();
    ASSERT_EQ(d.state().numSubmasters, 24);
    EXPECT_EQ(d.history().undoCount(), 5);

    QSignalSpy layouts(d.panel.get(), &SubmasterPanel::layoutAsked);
    QSignalSpy texts(d.panel.get(), &SubmasterPanel::submasterTextsChanged);
    ASSERT_TRUE(d.history().undo());
    EXPECT_EQ(d.state().numSubmasters, 16);
    EXPECT_EQ(layouts.count(), 1);
    ASSERT_TRUE(d.history().undo());
    EXPECT_EQ(sub.ltp, 0);
    ASSERT_TRUE(d.history().undo());
    EXPECT_EQ(sub.independent, 0);
    ASSERT_TRUE(d.history().undo());
    EXPECT_EQ(sub.label, "Sub 1");
    EXPECT_GE(texts.count(), 1);
    EXPECT_EQ(d.output(), assigned); // the boxes and the label left the stage as it was
    ASSERT_TRUE(d.history().undo());
    EXPECT_EQ(sub.scene, 0.0);
    EXPECT_EQ(sub.contents[1], 0);
    EXPECT_EQ(d.output(), before); // the cue it held goes from the stage, nothing else
    EXPECT_EQ(sub.level, 255);     // the fader stays where the operator left it
    EXPECT_FALSE(d.history().undo());

    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(d.history().redo());
    EXPECT_EQ(sub.scene, 2.0);
    EXPECT_EQ(sub.label, "Specials");
    EXPECT_EQ(sub.independent, 1);
    EXPECT_EQ(sub.ltp, 1);
    EXPECT_EQ(d.state().numSubmasters, 24);
    EXPECT_EQ(d.state().showModified, kTrue);
}

TEST(DeskUndo, PatchEditRepatchesItsChannelOnly)
{
    UndoDesk d;
    const auto out = d.output();
    const quint64 mixes = d.console.mixCount();
    d.typePatch(5, "12"); // two keystrokes, one step
    d.typePatch(6, "3");
    ASSERT_EQ(d.state().softPatch[4], 12);
    ASSERT_EQ(d.history().undoCount(), 2);
    d.state().patchModified = kFalse;

    ASSERT_TRUE(d.history().undo());
    EXPECT_EQ(d.state().softPatch[5], 6);
    EXPECT_EQ(d.patch->table().cell(6, 1), "6");
    EXPECT_EQ(d.patch->selectedText(), "6"); // the edit box stands on that row and shows it
    EXPECT_EQ(d.state().patchModified, kTrue);
    ASSERT_TRUE(d.history().undo());
    EXPECT_EQ(d.state().softPatch[4], 5);
    EXPECT_EQ(d.patch->table().cell(5, 1), "5");
    for (int k = 0; k < kDmxSlots; ++k)
        if (k != 4 && k != 5)
            ASSERT_EQ(d.state().softPatch[k], k + 1) << k;
    // As typing does, the undo leaves the mix to the next change: not a byte moved.
    EXPECT_EQ(d.console.mixCount(), mixes);
    EXPECT_EQ(d.output(), out);
    ASSERT_TRUE(d.history().redo());
    EXPECT_EQ(d.state().softPatch[4], 12);
    EXPECT_EQ(d.patch->table().cell(5, 1), "12");

    // Default Patch is one step: the edited patch, its name and path come back.
    d.state().patchName = "Rig";
    d.state().patchPath = "/shows/rig.patch";
    d.state().patchModified = kFalse; // nothing asked
    d.patch->mnuDefaultPatch_Click();
    ASSERT_EQ(d.state().softPatch[4], 5);
    ASSERT_EQ(d.state().patchName, "defaultPatch");
    ASSERT_TRUE(d.history().undo());
    EXPECT_EQ(d.state().softPatch[4], 12);
    EXPECT_EQ(d.patch->table().cell(5, 1), "12");
    EXPECT_EQ(d.patch->table().lastRow(), 512);
    EXPECT_EQ(d.state().patchName, "Rig");
    EXPECT_EQ(d.patch->text(SoftPatch::Text::PatchName), "Rig");
    EXPECT_EQ(d.state().patchPath, "/shows/rig.patch");
    ASSERT_TRUE(d.history().redo());
    EXPECT_EQ(d.state().softPatch[4], 5);
    EXPECT_EQ(d.state().patchName, "defaultPatch");
}

TEST(DeskUndo, OneHistoryInTheOrderOfTheEdits)
{
    UndoDesk d;
    d.cues->recordCue("A", "3", "", "");
    d.console.editChannelLabel(0, "Wash");
    d.dialogs.answers({"Band"});
    d.panel->changeLabel(2);
    d.typePatch(9, "1");
    d.console.editChannelLabel(0, "Wash L"); // the same label after another edit: a new step
    ASSERT_EQ(d.history().undoCount(), 5);

    const std::vector<UndoKind> kinds{UndoKind::Label, UndoKind::Patch, UndoKind::Submaster, UndoKind::Label,
                                      UndoKind::Cues};
    for (UndoKind k : kinds) {
        ASSERT_EQ(d.history().nextUndoKind(), k);
        ASSERT_TRUE(d.history().undo());
    }
    EXPECT_EQ(d.state().chanLabel[0], "1");
    EXPECT_EQ(d.state().submasters[2].label, "Sub 3");
    EXPECT_EQ(d.state().softPatch[8], 9);
    EXPECT_EQ(d.cues->table().rowOf("3"), -1);

    ASSERT_TRUE(d.history().redo()); // cue 3
    ASSERT_TRUE(d.history().redo()); // "Wash"
    EXPECT_NE(d.cues->table().rowOf("3"), -1);
    EXPECT_EQ(d.state().chanLabel[0], "Wash");
    EXPECT_EQ(d.state().submasters[2].label, "Sub 3");
    // A new edit drops what could be redone.
    d.console.editChannelLabel(3, "Spot");
    EXPECT_FALSE(d.history().redo());
    EXPECT_EQ(d.state().softPatch[8], 9);
}

TEST(DeskUndo, AHundredStepsBackAcrossKindsAndTheStageStays)
{
    UndoDesk d;
    const auto out = d.output();
    const auto sliders = d.state().sliderChan;
    const int xfader = d.state().xfader;
    // 120 edits, taking turns: a label, a patch row, a submaster label.
    for (int i = 0; i < 40; ++i) {
        d.console.editChannelLabel(i % 2, QStringLiteral("L%1").arg(i));
        d.typePatch(100 + i, QString::number(i % 4 + 1));
        d.dialogs.answers({QStringLiteral("S%1").arg(i)});
        d.panel->changeLabel(3);
    }
    EXPECT_EQ(d.history().undoCount(), UndoHistory::kSteps);
    int steps = 0;
    while (d.history().undo())
        ++steps;
    EXPECT_EQ(steps, 100);
    // The 20 oldest edits are out of reach: rounds 0..5 and the label and patch row of
    // round 6. Row r drives softPatch[r - 1].
    EXPECT_EQ(d.state().softPatch[105], 3);   // row 106, round 6
    EXPECT_EQ(d.state().softPatch[106], 107); // row 107, round 7: undone
    EXPECT_EQ(d.state().submasters[3].label, "S5");
    EXPECT_EQ(d.state().chanLabel[0], "L6");
    EXPECT_EQ(d.state().sliderChan, sliders);
    EXPECT_EQ(d.state().xfader, xfader);
    EXPECT_EQ(d.output(), out);
    while (d.history().redo())
        ++steps;
    EXPECT_EQ(steps, 200);
    EXPECT_EQ(d.state().chanLabel[1], "L39");
    EXPECT_EQ(d.state().submasters[3].label, "S39");
    EXPECT_EQ(d.output(), out);
}

TEST(DeskUndo, ShowLoadAndNewShowStartAfreshPatchLoadDropsOnlyPatchSteps)
{
    UndoDesk d;
    // A patch file of the 1:1 patch.
    QByteArray patchFile = "\"p\",\"d\"\r\n";
    for (int k = 1; k <= 512; ++k)
        patchFile += "\"" + QByteArray::number(k) + "\",\"" + QByteArray::number(k) + "\",";
    ShowDesk::write(d.path("rig.patch"), patchFile);

    d.console.editChannelLabel(0, "Wash");
    d.typePatch(3, "1");
    d.dialogs.answers({"Band"});
    d.panel->changeLabel(0);
    d.state().patchModified = kFalse;
    ASSERT_TRUE(d.patch->loadPatchFile(d.path("rig.patch")));
    EXPECT_EQ(d.history().undoCount(), 2);
    ASSERT_TRUE(d.history().undo());
    ASSERT_TRUE(d.history().undo());
    EXPECT_EQ(d.state().chanLabel[0], "1");
    EXPECT_EQ(d.state().softPatch[2], 3); // as loaded
    ASSERT_TRUE(d.history().redo());

    // Saved and loaded again: nothing of before comes back.
    d.state().showModified = kFalse;
    ASSERT_TRUE(d.show->saveShow(d.path("show.shw")));
    d.console.editChannelLabel(1, "Spot");
    d.state().showModified = kFalse;
    ASSERT_TRUE(d.show->loadShow(d.path("show.shw")));
    EXPECT_FALSE(d.history().canUndo());
    EXPECT_FALSE(d.history().canRedo());

    d.console.editChannelLabel(1, "Spot");
    d.state().showModified = kFalse;
    d.show->mnuNewShow_Click();
    EXPECT_FALSE(d.history().canUndo());
}
