// What the run console tells of the stage (live cue, next cue, the fade, the end of the
// list) and the questions that keep a slip of the hand from changing the show.
#include "platform/Clock.h"
#include "platform/ScriptedDialogs.h"
#include "show/CueStore.h"
#include "state/Console.h"
#include "state/Playback.h"
#include "state/RunTexts.h"
#include "support/HeadlessDesk.h"

#include <gtest/gtest.h>

using namespace lumi;

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

struct StageDesk : HeadlessDesk {
    StageDesk() : HeadlessDesk(2) { clock.set(1000); }
    // Cues with the given numbers; fader 1 of cue i at 10 x (i + 1) %, fade 1 s.
    void makeCues(const QStringList& numbers)
    {
        for (int i = 0; i < numbers.size(); ++i) {
            Cue c;
            c.cueNumber = numbers[i];
            c.fadeTime = "1";
            c.title = "Title " + numbers[i];
            c.levels = {QString::number(10 * (i + 1)), "0"};
            cues->table().appendCue(c);
        }
        cues->table().removeCueRow(1);
        cues->sortCues();
        cues->loadSceneA(numbers.value(0));
        cues->loadSceneB(numbers.value(1));
    }
    void runFade()
    {
        for (int t = 0; t < 100000 && play->fading(); t += 10) {
            clock.advance(0.010);
            play->tick();
        }
        ASSERT_FALSE(play->fading());
    }
};

} // namespace

TEST(Stage, GoAfterTheLastCueSaysEndOfCueListAndLeavesTheStage)
{
    StageDesk d;
    d.makeCues({"1", "2", "3"});
    d.play->cmdGo_Click();
    d.runFade(); // cue 2 live, cue 3 in Scene A
    d.play->cmdGo_Click();
    d.runFade(); // cue 3 live in Scene A; after it nothing: both scenes hold cue 3
    ASSERT_EQ(d.texts.lblSceneA(), "3");
    ASSERT_EQ(d.texts.lblSceneB(), "3");
    EXPECT_TRUE(d.play->runView().endOfList);
    EXPECT_TRUE(d.play->notice().isEmpty());

    const int xfader = d.state().xfader;
    const int previous = d.state().fadeState;
    d.play->cmdGo_Click();
    EXPECT_FALSE(d.play->fading()); // no fade between two equal scenes
    EXPECT_EQ(d.state().xfader, xfader);
    EXPECT_EQ(d.state().fadeState, previous);
    EXPECT_EQ(d.play->notice(), "End of cue list");

    // Another cue in the dark scene: the word goes and Go fades again.
    d.cues->loadSceneB("1");
    EXPECT_TRUE(d.play->notice().isEmpty());
    EXPECT_FALSE(d.play->runView().endOfList);
    d.play->cmdGo_Click();
    EXPECT_TRUE(d.play->fading());
}

TEST(Stage, LiveAndNextFollowTheFade)
{
    StageDesk d;
    d.makeCues({"1", "2", "5"});
    RunView v = d.play->runView();
    EXPECT_FALSE(v.liveIsB);
    EXPECT_EQ(v.liveNumber, "1");
    EXPECT_EQ(v.liveTitle, "Title 1");
    EXPECT_EQ(v.nextNumber, "2");
    EXPECT_EQ(v.nextTitle, "Title 2");
    EXPECT_FALSE(v.fading);

    d.texts.set(RunTexts::Rate, "4");
    d.play->cmdGo_Click();
    d.clock.advance(1.0);
    d.play->tick();
    v = d.play->runView();
    // While the fade runs the incoming cue is live, and NEXT is what its end brings.
    EXPECT_TRUE(v.fading);
    EXPECT_TRUE(v.liveIsB);
    EXPECT_EQ(v.liveNumber, "2");
    EXPECT_EQ(v.nextNumber, "5");
    EXPECT_EQ(v.nextTitle, "Title 5");
    EXPECT_NEAR(v.progress, 0.25, 0.01);
    EXPECT_NEAR(v.secondsLeft, 3.0, 0.01);

    d.runFade();
    v = d.play->runView();
    EXPECT_FALSE(v.fading);
    EXPECT_TRUE(v.liveIsB);
    EXPECT_EQ(v.liveNumber, "2");
    EXPECT_EQ(v.nextNumber, "5");

    // Fading into the last cue: NEXT is the end of the list already.
    d.play->cmdGo_Click();
    d.clock.advance(0.1);
    d.play->tick();
    v = d.play->runView();
    EXPECT_EQ(v.liveNumber, "5");
    EXPECT_TRUE(v.endOfList);
}

TEST(Stage, SaveProposesTheNextFreeNumberAfterTheLiveCue)
{
    struct Case {
        QStringList cues;
        QString live;
        QString proposed;
    };
    const Case cases[] = {
        {{"1", "2", "3"}, "3", "4"},       // after the last cue
        {{"1", "5"}, "1", "2"},            // a whole number is free before the next cue
        {{"1", "2"}, "1", "1.5"},          // the next whole number is taken: halfway
        {{"1", "1.5", "2"}, "1", "1.2"},   // halfway taken too: halfway to 1.5
        {{"1", "1.1", "2"}, "1", "3"},     // no tenth free before cue 1.1: after the last cue
        {{"2.5", "7"}, "2.5", "3"},
        {{"1", "2"}, "", "3"},             // no live cue: after the last cue
        {{"1", "2"}, "9", "3"},            // a live number not in the list
    };
    for (const Case& c : cases) {
        StageDesk d;
        d.makeCues(c.cues);
        EXPECT_EQ(d.cues->nextFreeNumberAfter(c.live), c.proposed) << c.cues.join(",").toStdString() << " live " << c.live.toStdString();
    }
}

TEST(Stage, SaveBoxAsksBeforeRecordingOverACue)
{
    StageDesk d;
    d.makeCues({"1", "2", "3"}); // Scene A cue 1 live
    d.console.setSlider(0, 20); // Scene A fader 1 at 80 %
    // Enter on the proposal records a new cue, without a question.
    d.dialogs.answer("1.5");
    d.play->cmdSaveA_Click();
    ASSERT_EQ(d.dialogs.asked().size(), 1u);
    EXPECT_EQ(d.dialogs.asked()[0].defaultAnswer, "1.5");
    EXPECT_NE(d.cues->table().rowOf("1.5"), -1);

    // Over an existing cue: asked; No keeps the cue.
    d.dialogs.clear();
    d.dialogs.answers({"2", "No"});
    d.play->cmdSaveA_Click();
    ASSERT_EQ(d.dialogs.messages().size(), 1);
    EXPECT_EQ(d.dialogs.messages()[0], "Cue 2 exists (loaded in Scene B). Record over it?");
    EXPECT_EQ(d.cues->table().cell(d.cues->table().rowOf("2"), 3), "20");
    EXPECT_EQ(d.texts.lblSceneA(), "1.5");

    d.dialogs.clear();
    d.dialogs.answers({"3", "Yes"});
    d.play->cmdSaveA_Click();
    EXPECT_EQ(d.dialogs.messages(), QStringList{"Cue 3 exists. Record over it?"});
    EXPECT_EQ(d.cues->table().cell(d.cues->table().rowOf("3"), 3), "80");
}

TEST(Stage, DeleteAsksAndNamesTheSceneThatHoldsTheCue)
{
    StageDesk d;
    d.makeCues({"1", "2", "3"});
    d.dialogs.answers({"2", "No"});
    d.cues->mnuDeleteCue_Click();
    EXPECT_EQ(d.dialogs.messages(), QStringList{"Cue 2 is loaded in Scene B. Delete it?"});
    EXPECT_NE(d.cues->table().rowOf("2"), -1);
    d.state().showModified = kFalse;

    d.dialogs.clear();
    d.dialogs.answers({"3", "Yes"});
    d.cues->mnuDeleteCue_Click();
    EXPECT_EQ(d.dialogs.messages(), QStringList{"Delete cue 3?"});
    EXPECT_EQ(d.cues->table().rowOf("3"), -1);
    EXPECT_EQ(d.state().showModified, kTrue);
}

TEST(Stage, AnEditOfALoadedCueReachesItsScene)
{
    StageDesk d;
    d.makeCues({"1", "2", "3"});
    CueTable& t = d.cues->table();
    const int row2 = t.rowOf("2");
    t.setCell(row2, 3, "65");
    d.cues->cellEdited(row2, 3);
    EXPECT_EQ(100 - d.console.slider(2), 65); // Scene B fader 1
    EXPECT_EQ(100 - d.console.slider(0), 10); // Scene A keeps cue 1
    t.setCell(row2, 2, "Sunset");
    d.cues->cellEdited(row2, 2);
    EXPECT_EQ(d.texts.lblSceneNameB(), "Sunset");
    // Re-recording the scene keeps the edit.
    d.cues->recordCue("B", "2", "", "");
    EXPECT_EQ(t.cell(t.rowOf("2"), 3), "65");
    // A cue in no scene moves no fader.
    const int row3 = t.rowOf("3");
    t.setCell(row3, 3, "99");
    d.cues->cellEdited(row3, 3);
    EXPECT_EQ(100 - d.console.slider(0), 10);
    EXPECT_EQ(100 - d.console.slider(2), 65);
}

TEST(Stage, UndoAndRedoOfRecordDeleteAndCellEdits)
{
    StageDesk d;
    d.makeCues({"1", "2", "3"});
    CueTable& t = d.cues->table();
    d.console.history().clear();
    auto numbers = [&] {
        QStringList n;
        for (int r = 1; r <= t.lastRow(); ++r)
            n << t.cell(r, 0);
        return n;
    };
    d.cues->recordCue("A", "4", "", "");
    d.dialogs.answers({"3", "Yes"});
    d.cues->mnuDeleteCue_Click();
    ASSERT_EQ(numbers(), QStringList({"1", "2", "4"}));
    // Keystrokes into one cell are one step: "6", "65" of cue 2 (loaded in Scene B).
    const int row2 = t.rowOf("2");
    for (const QString& text : {QStringLiteral("6"), QStringLiteral("65")}) {
        d.cues->rememberForUndo(row2, 3);
        t.setCell(row2, 3, text);
        d.cues->cellEdited(row2, 3);
    }
    ASSERT_EQ(100 - d.console.slider(2), 65);
    const int xfader = d.state().xfader;

    ASSERT_TRUE(d.console.history().undo());
    EXPECT_EQ(t.cell(t.rowOf("2"), 3), "20");
    EXPECT_EQ(100 - d.console.slider(2), 20); // the scene takes the level back, as the edit did
    EXPECT_EQ(100 - d.console.slider(0), 10); // the other scene stays
    ASSERT_TRUE(d.console.history().undo());
    EXPECT_EQ(numbers(), QStringList({"1", "2", "3", "4"}));
    ASSERT_TRUE(d.console.history().undo());
    EXPECT_EQ(numbers(), QStringList({"1", "2", "3"}));
    EXPECT_FALSE(d.console.history().undo());
    ASSERT_TRUE(d.console.history().redo());
    ASSERT_TRUE(d.console.history().redo());
    EXPECT_EQ(numbers(), QStringList({"1", "2", "4"}));
    ASSERT_TRUE(d.console.history().redo());
    EXPECT_EQ(t.cell(t.rowOf("2"), 3), "65");
    EXPECT_FALSE(d.console.history().redo());
    EXPECT_EQ(d.state().xfader, xfader);
    EXPECT_EQ(d.state().showModified, kTrue);

    // At least 50 steps back.
    d.console.history().clear();
    for (int n = 10; n < 70; ++n)
        d.cues->recordCue("A", QString::number(n), "", "");
    int steps = 0;
    while (d.console.history().undo())
        ++steps;
    EXPECT_EQ(steps, 60);
    EXPECT_EQ(numbers(), QStringList({"1", "2", "4"}));
    // A new change after undo drops what could be redone.
    d.cues->recordCue("A", "5", "", "");
    EXPECT_FALSE(d.console.history().redo());
}
