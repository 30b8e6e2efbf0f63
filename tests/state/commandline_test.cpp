// The keypad command line without its window: lexer, display line, parser and the apply
// phase on a small desk with a cue list, driven by a manual clock.
#include "platform/Clock.h"
#include "platform/ScriptedDialogs.h"
#include "show/CueStore.h"
#include "state/CommandLine.h"
#include "state/Console.h"
#include "state/Playback.h"
#include "state/RunTexts.h"
#include "support/HeadlessDesk.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace lumi;

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

struct CommandDesk : HeadlessDesk {
    std::unique_ptr<CommandLine> cmd;

    explicit CommandDesk(int channels = 16) : HeadlessDesk(channels)
    {
        cmd = std::make_unique<CommandLine>(console, *cues, texts, *play);
    }
    // Level in percent of channel ch (1-based) in Scene A / Scene B.
    int a(int ch) const { return 100 - console.slider(ch - 1); }
    int b(int ch) const { return 100 - console.slider(console.numChannels() + ch - 1); }
    // Records cue n with Scene A channel ch at the given level, then clears Scene A.
    void cue(const QString& n, int ch, int level)
    {
        console.setSlider(ch - 1, 100 - level);
        cues->recordCue("A", n, "", "");
        console.setSlider(ch - 1, 100);
    }
    // The channels of a scene (1-based) that stand at the level.
    std::vector<int> at(bool sceneB, int level) const
    {
        std::vector<int> v;
        for (int ch = 1; ch <= console.numChannels(); ++ch)
            if ((sceneB ? b(ch) : a(ch)) == level)
                v.push_back(ch);
        return v;
    }
};

using V = std::vector<int>;

} // namespace

// ---- Lexer and display ----

TEST(CommandLexer, EveryCharacterGivesItsToken)
{
    struct Case {
        QString input;
        QStringList tokens;
    } cases[] = {
        {"1/5@50", {"1", "/", "5", "@", "50", "|"}},
        {"", {"", "|"}},
        {"aA*@", {"", "@", "", "@", "", "@", "", "@", "", "|"}},
        {"pP+tT/eE-", {"", "+", "", "+", "", "+", "", "/", "", "/", "", "/", "", "-", "", "-", "", "-", "", "|"}},
        {"cCrRgGbBlLmMsS", {"", "Cue", "", "Cue", "", "Record", "", "Record", "", "Go", "", "Go", "", "Blind", "",
                            "Blind", "", "Live", "", "Live", "", "Master", "", "Master", "", "Speed", "", "Speed", "", "|"}},
        // F drops the pending digits; after @ nothing is pending.
        {"12F", {"F", "", "|"}},
        {"1@F", {"1", "@", "F", "", "|"}},
        {"1@f", {"1", "@", "F", "", "|"}},
        // Unknown characters become bracketed codes and keep the pending digits.
        {"1 2", {"[ 32]", "12", "|"}},
        {"1h", {"[ 104]", "1", "|"}},
        {"2.5.1", {"2.5.1", "|"}},
        {QString(QChar(0x20AC)), {"[ 8364]", "", "|"}},
        {"\r", {"", "|", "", "|"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lexCommand(c.input), c.tokens) << c.input.toStdString();
}

TEST(CommandLexer, DisplayJoinsTokensAndDropsTheEndBar)
{
    EXPECT_EQ(dispTokens(lexCommand("1/5@50")), "1 / 5 @ 50 ");
    EXPECT_EQ(dispTokens(lexCommand("1 2")), "[ 32] 12 ");
    EXPECT_EQ(dispTokens(lexCommand("")), "");
    EXPECT_EQ(dispTokens(lexCommand("R5")), "Record 5 ");
    EXPECT_EQ(dispTokens(lexCommand("1 thru 5")), "[ 32] 1 / [ 104]  Record [ 117] [ 32] 5 ");
    EXPECT_EQ(dispTokens({}), "");
}

// ---- Parser ----

TEST(CommandParser, LevelsAndSelections)
{
    struct Case {
        QString input;
        V selection;
        int level;
    } cases[] = {
        {"1/5@50", {1, 2, 3, 4, 5}, 50},
        {"1/10-5/7@30", {1, 2, 3, 4, 8, 9, 10}, 30},
        {"1/5+3/7", {1, 2, 3, 4, 5, 6, 7}, 100},
        {"05-5", {5}, 100},
        {"5-5", {}, 100},
        {"3/1", {3}, 100},       // a range running down selects nothing more
        {"1@5", {1}, 50},
        {"1@05", {1}, 5},
        {"1@0", {1}, 0},
        {"1@1", {1}, 10},
        {"1@10", {1}, 10},
        {"1@75", {1}, 75},
        {"1@100", {1}, 100},
        {"1@150", {1}, 100},    // above full is full
        {"1@99999999999999999999", {1}, 100},
        {"1@.5", {1}, 0},
        {"1@50F", {1}, 100},
        {"2.7", {2}, 100},      // a channel is the number's integer part
        {"B3+4", {3, 4}, 100},  // after Blind or Live a number selects, as at the start
        {"L3", {3}, 100},
        {"1\r2", {1}, 100},     // after the end of a command a number selects nothing
        {"1/65535", {}, 100},   // filled in below: 1..512
    };
    for (const Case& c : cases) {
        const ParsedCommand p = parseTokens(lexCommand(c.input));
        EXPECT_EQ(p.atLevel, c.level) << c.input.toStdString();
        if (c.input == "1/65535") {
            ASSERT_EQ(p.newSelection.size(), static_cast<size_t>(kRangeLimit));
            EXPECT_EQ(p.newSelection.back(), kRangeLimit);
        } else {
            EXPECT_EQ(p.newSelection, c.selection) << c.input.toStdString();
        }
        EXPECT_FALSE(p.go);
    }
}

TEST(CommandParser, CommandsAndTheirNumbers)
{
    ParsedCommand p = parseTokens(lexCommand("C2.5"));
    EXPECT_EQ(p.cueToLoad, 2.5);
    EXPECT_FALSE(p.sceneGiven);
    p = parseTokens(lexCommand("R5"));
    EXPECT_EQ(p.cueToRecord, 5);
    EXPECT_TRUE(p.newSelection.empty());
    p = parseTokens(lexCommand("5R"));
    EXPECT_EQ(p.cueToRecord, -1);
    EXPECT_EQ(p.newSelection, V{5});
    p = parseTokens(lexCommand("S2.5"));
    EXPECT_EQ(p.speed, 2.5);
    p = parseTokens(lexCommand("BC5"));
    EXPECT_EQ(p.liveMode, 0);
    EXPECT_TRUE(p.sceneGiven);
    p = parseTokens(lexCommand("M0@50"));
    EXPECT_TRUE(p.masterMode);
    EXPECT_EQ(p.newSelection, V{0});
    p = parseTokens(lexCommand("C5G1@50"));
    EXPECT_TRUE(p.go);
    EXPECT_TRUE(p.newSelection.empty()); // nothing after Go is read
    // The 16-bit limit: huge numbers neither wrap nor go negative.
    p = parseTokens(lexCommand("99999999999/3+70000"));
    EXPECT_EQ(p.newSelection, (V{32767, 32767}));
}

TEST(CommandParser, MasterScaleIsFullAtHundredAndNoneAtZero)
{
    EXPECT_EQ(masterPosition(100), 0);
    EXPECT_EQ(masterPosition(0), 255);
    EXPECT_EQ(masterPosition(50), 128);
    EXPECT_EQ(masterPosition(10), 229);
    EXPECT_EQ(masterPosition(150), 0);
}

// ---- Apply phase ----

TEST(CommandApply, EdgeListOnTheLiveAndBlindScenes)
{
    CommandDesk d;
    // Crossfader at Scene A: A is live, B blind.
    d.cmd->enter("1/5@50");
    EXPECT_EQ(d.at(false, 50), (V{1, 2, 3, 4, 5}));
    EXPECT_EQ(d.cmd->prevText(), "1 / 5 @ 50 ");

    d.cmd->enter("1/10-5/7@30");
    EXPECT_EQ(d.at(false, 30), (V{1, 2, 3, 4, 8, 9, 10}));
    EXPECT_EQ(d.at(false, 50), (V{5}));

    d.cmd->enter("1/5+3/7");
    EXPECT_EQ(d.at(false, 100), (V{1, 2, 3, 4, 5, 6, 7}));

    d.cmd->enter("1 2");
    EXPECT_EQ(d.a(12), 100);
    EXPECT_EQ(d.cmd->prevText(), "[ 32] 12 ");
    EXPECT_EQ(d.cmd->selection(), V{12});

    // A level alone acts on the previous selection; so does the empty command (full).
    d.cmd->enter("@40");
    EXPECT_EQ(d.a(12), 40);
    d.cmd->enter("");
    EXPECT_EQ(d.a(12), 100);
    EXPECT_EQ(d.cmd->prevText(), "");

    // Blind: the other scene, and it lasts. A channel straight after B is selected (the
    // Blind scene button puts a B in the box before the operator keys the channel).
    d.cmd->enter("B3@20");
    EXPECT_EQ(d.b(3), 20);
    EXPECT_EQ(d.b(12), 0);
    EXPECT_EQ(d.cmd->selection(), V{3});
    EXPECT_FALSE(d.cmd->liveMode());
    d.cmd->enter("5B@20");
    EXPECT_EQ(d.b(5), 20);
    d.cmd->enter("4@20");
    EXPECT_EQ(d.b(4), 20);
    d.cmd->enter("L");
    EXPECT_TRUE(d.cmd->liveMode());
    // Channels 0 and above the desk are passed over.
    d.cmd->enter("0+17+16@60");
    EXPECT_EQ(d.a(16), 60);
}

TEST(CommandApply, EmptyCommandWithNothingSelectedDoesNothing)
{
    CommandDesk d;
    const quint64 mixes = d.console.mixCount();
    d.cmd->enter("");
    EXPECT_EQ(d.at(false, 0).size(), 16u);
    EXPECT_EQ(d.console.mixCount(), mixes);
}

TEST(CommandApply, RecordAndLoadComeBeforeTheLevels)
{
    CommandDesk d;
    d.cue("5", 2, 70);
    d.cmd->enter("1@50R5");
    const int row = d.cues->findCue("5");
    ASSERT_GT(row, 0);
    EXPECT_EQ(d.cues->table().cell(row, 3), "0");   // channel 1 recorded before it moved
    EXPECT_EQ(d.cues->table().cell(row, 4), "0");   // the scene as it stood: channel 2 down
    EXPECT_EQ(d.a(1), 50);

    // 5R selects channel 5 and records nothing; R5 records and sets the selection to full.
    const int cuesBefore = d.cues->table().lastRow();
    d.cmd->enter("5R");
    EXPECT_EQ(d.a(5), 100);
    EXPECT_EQ(d.cues->table().lastRow(), cuesBefore);
    d.cmd->enter("@30");
    d.cmd->enter("R7");
    EXPECT_GT(d.cues->findCue("7"), 0);
    EXPECT_EQ(d.a(5), 100);

    // "1 thru 5": channel 1 at full, cue 5 recorded again.
    d.console.setSlider(0, 100);
    d.cmd->enter("1 thru 5");
    EXPECT_EQ(d.a(1), 100);
    EXPECT_EQ(d.cues->table().cell(d.cues->findCue("5"), 3), "0");
}

TEST(CommandApply, CueLoadsIntoTheBlindSceneUnlessASceneIsGiven)
{
    CommandDesk d;
    d.cue("5", 2, 70);
    d.cmd->enter("C5");
    EXPECT_EQ(d.b(2), 70);
    EXPECT_EQ(d.a(2), 0);
    d.console.setSlider(d.console.numChannels() + 1, 100);
    d.cmd->enter("LC5");
    EXPECT_EQ(d.a(2), 70);
    EXPECT_TRUE(d.cmd->liveMode());
    d.console.setSlider(1, 100);
    d.cmd->enter("BC5");
    EXPECT_EQ(d.b(2), 70);
    EXPECT_FALSE(d.cmd->liveMode());
    // Blind mode alone does not change where a Cue command loads: the blind scene.
    d.console.setSlider(d.console.numChannels() + 1, 100);
    d.cmd->enter("C5");
    EXPECT_EQ(d.b(2), 70);

    // With the crossfader at Scene B, Scene A is blind.
    d.cmd->setLiveMode(true);
    d.console.setCrossfader(255);
    d.cmd->enter("C5");
    EXPECT_EQ(d.a(2), 70);
    d.cmd->enter("9@40");
    EXPECT_EQ(d.b(9), 40);
    // A cue that is not there changes nothing.
    d.cmd->enter("C99");
    EXPECT_EQ(d.a(2), 70);
}

TEST(CommandApply, SpeedSetsTheFadeTimeAndTheSelectionGoesFull)
{
    CommandDesk d;
    d.cmd->enter("3@20");
    d.cmd->enter("S2.5");
    EXPECT_EQ(d.texts.txtRate(), "2.5");
    EXPECT_EQ(d.a(3), 100);
    d.cmd->enter("S3");
    EXPECT_EQ(d.texts.txtRate(), "3");
}

TEST(CommandApply, GoPressesGoAndNothingElse)
{
    CommandDesk d;
    d.cue("5", 2, 70);
    d.cmd->enter("3@20");
    d.cmd->enter("C5G");
    EXPECT_TRUE(d.play->fading());
    EXPECT_EQ(d.b(2), 0);
    EXPECT_EQ(d.a(3), 20);
    d.play->timer().stop();
}

TEST(CommandApply, MasterCommandsSetGrandMasterAndSubmasters)
{
    CommandDesk d;
    d.console.state().submasters[2].contents[0] = 100;
    d.console.state().submasters[2].level = 255;
    d.console.updateLevels();
    ASSERT_EQ(d.console.state().dmxLevels[0], 255);
    d.cmd->enter("M0@50");
    EXPECT_EQ(d.console.state().grandMaster, 128);
    EXPECT_EQ(d.console.state().dmxLevels[0], 127); // the grand master set by a command mixes
    // The message is in the display line, not in a box.
    EXPECT_EQ(d.cmd->prevText(), "Master 0 @ 50 \nmaster:  0");
    EXPECT_TRUE(d.dialogs.asked().empty());
    d.cmd->enter("M0@0");
    EXPECT_EQ(d.console.state().grandMaster, 255);
    EXPECT_EQ(d.console.state().dmxLevels[0], 0);
    d.cmd->enter("M0@FL");
    EXPECT_EQ(d.console.state().grandMaster, 0);
    EXPECT_EQ(d.console.state().dmxLevels[0], 255);

    d.cmd->enter("M3@50");
    EXPECT_EQ(d.console.state().submasters[2].level, 127);
    EXPECT_EQ(d.console.state().dmxLevels[0], 127);
    // M@FL takes the previous selection as master numbers.
    d.cmd->enter("M@FL");
    EXPECT_EQ(d.console.state().submasters[2].level, 255);
    EXPECT_EQ(d.console.state().dmxLevels[0], 255);
    // Masters beyond the submasters in use do nothing, but are reported.
    d.cmd->enter("M17+300@50");
    EXPECT_EQ(d.console.state().submasters[16].level, 0);
    EXPECT_EQ(d.cmd->prevText(), "Master 17 + 300 @ 50 \nmaster:  17 master:  300");
}

TEST(CommandApply, HugeRangesAndNumbersFinishAtOnce)
{
    CommandDesk d(512);
    QElapsedTimer t;
    t.start();
    d.cmd->enter("1/65535@50");
    d.cmd->enter("C99999999999999999999");
    d.cmd->enter("R1e5"); // the e is Except: records cue 1
    d.cmd->enter("1/99999999999999999999999@60");
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_EQ(d.at(false, 60).size(), 512u);
    EXPECT_GT(d.cues->findCue("1"), 0);
}

TEST(CommandApply, OneCommandMixesOnce)
{
    CommandDesk d(512);
    const quint64 before = d.console.mixCount();
    d.cmd->enter("1/512@50");
    EXPECT_EQ(d.console.mixCount(), before + 1);
    EXPECT_EQ(d.console.state().dmxLevels[511], 127);
    // A cue load into the live scene arrives in one mix, then the levels in another.
    d.cmd->enter("R3");
    d.cmd->enter("1/512@0");
    const quint64 loaded = d.console.mixCount();
    d.cmd->enter("LC3@0");
    EXPECT_EQ(d.console.mixCount(), loaded + 2);
    EXPECT_EQ(d.console.state().dmxLevels[511], 0);
    EXPECT_EQ(d.console.state().dmxLevels[0], 0);
}
