// The submasters window's logic without the window: pages, strip buttons, flashes, the
// two check boxes, label and cue assignment and the number of submasters.
#include "platform/ScriptedDialogs.h"
#include "show/CueStore.h"
#include "show/SubmasterPanel.h"
#include "state/Console.h"
#include "state/RunTexts.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace lumi;

// gtest uses this overload when it prints a QString in a failure message, so mismatches show
// quoted text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Each test gets a fresh four-channel desk where DMX slot k is driven by fader k. Submaster
// contents[i] therefore lands in dmxLevels[i].
class SubmasterPanelTest : public ::testing::Test {
protected:
    SubmasterPanelTest()
    {
        console.state().numChannels = 4;
        console.resetDesk();
        for (int k = 1; k <= kDmxSlots; ++k)
            console.state().softPatch[k - 1] = static_cast<int16_t>(k);
        // The store and panel are built only after the reset and the patch. The panel takes the
        // store, so the store comes first.
        cues = std::make_unique<CueStore>(console, texts, dialogs);
        panel = std::make_unique<SubmasterPanel>(console, *cues, dialogs);
    }
    ConsoleState& s() { return console.state(); }
    Console console;
    RunTexts texts;
    ScriptedDialogs dialogs;
    std::unique_ptr<CueStore> cues;
    std::unique_ptr<SubmasterPanel> panel;
};

} // namespace

// Any width below 3000 counts as 3000, so 2000 and 3000 both give two strips while a wide window
// gets eight. Each tab spans perPage submasters, the last one cut at count, and its key is T plus
// its first number.
TEST(SubmasterPages, StripsPerPageAndTabs)
{
    EXPECT_EQ(SubmasterPanel::stripsPerPage(10545), 8);
    EXPECT_EQ(SubmasterPanel::stripsPerPage(2000), 2); // widened to 3000
    EXPECT_EQ(SubmasterPanel::stripsPerPage(3000), 2);

    struct Case {
        int count, perPage;
        QStringList captions;
    } cases[] = {
        {16, 8, {"1-8", "9-16"}},
        {9, 8, {"1-8", "9-9"}},
        {1, 8, {"1-1"}},
        {5, 2, {"1-2", "3-4", "5-5"}},
        {256, 8, {}},
    };
    // The 256 row carries no captions. Its 256 / 8 = 32 tabs are checked by their count and the
    // last tab alone.
    for (const Case& c : cases) {
        const auto tabs = SubmasterPanel::pageTabs(c.count, c.perPage);
        if (c.captions.isEmpty()) {
            ASSERT_EQ(tabs.size(), 32u);
            EXPECT_EQ(tabs.back().caption, "249-256");
            EXPECT_EQ(tabs.back().key, "T249");
            continue;
        }
        QStringList got;
        for (const auto& t : tabs)
            got << t.caption;
        EXPECT_EQ(got, c.captions);
    }
    EXPECT_EQ(SubmasterPanel::pageTabs(16, 8)[1].key, "T9");
    // A key maps back to its first number minus one, so T9 gives 8. A key with no number after T
    // falls back to 0.
    EXPECT_EQ(SubmasterPanel::pageOffsetOfKey("T9"), 8);
    EXPECT_EQ(SubmasterPanel::pageOffsetOfKey("T1"), 0);
    EXPECT_EQ(SubmasterPanel::pageOffsetOfKey("T"), 0);
    EXPECT_EQ(SubmasterPanel::pageOffsetOfKey("Tx"), 0);
}

TEST_F(SubmasterPanelTest, FaderFullAndZeroActOnTheShownPage)
{
    s().submasters[8].contents[0] = 100;
    panel->setPageOffset(8);
    // The spy starts after the page change, so its single entry comes from the fader move and
    // names submaster 8, not strip 0.
    QSignalSpy changed(&console, &Console::submasterLevelChanged);
    panel->faderMoved(0, 100);
    // The fader runs inverted: position 100 gives level 255 - 100 = 155, about 61 % of full.
    // Channel 1's 100 % content at 61 % is 155.55, so the output is 156.
    EXPECT_EQ(s().submasters[8].level, 155);
    EXPECT_EQ(s().submasters[0].level, 0);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toInt(), 8);
    EXPECT_EQ(s().dmxLevels[0], 156); // the mixer ran: 61 % of 255
    panel->fullClick(0);
    EXPECT_EQ(s().submasters[8].level, 255);
    EXPECT_EQ(s().dmxLevels[0], 255);
    panel->zeroClick(0);
    EXPECT_EQ(s().submasters[8].level, 0);
    EXPECT_EQ(s().dmxLevels[0], 0);
    // Fader, full and zero are live moves, not show edits.
    EXPECT_EQ(s().showModified, kFalse);
}

TEST_F(SubmasterPanelTest, FlashIsFullWhileHeldAndRestoresExactly)
{
    s().submasters[2].contents[1] = 100;
    // Position 155 gives level 255 - 155 = 100, the value each release must restore.
    panel->faderMoved(2, 155); // level 100
    panel->flashDown(2);
    EXPECT_EQ(s().submasters[2].level, 255);
    EXPECT_EQ(s().dmxLevels[1], 255);
    // If the second press saved the level again it would save 255, and the release would leave the
    // submaster at full.
    panel->flashDown(2); // a second press while held changes nothing
    panel->flashUp(2);
    EXPECT_EQ(s().submasters[2].level, 100);
    EXPECT_FALSE(panel->flashHeld(2));
    panel->flashUp(2); // a release without a press does nothing
    EXPECT_EQ(s().submasters[2].level, 100);

    // Let go because the window lost the focus: every held flash comes back.
    panel->flashDown(0);
    panel->flashDown(2);
    panel->releaseAllFlashes();
    EXPECT_EQ(s().submasters[0].level, 0);
    EXPECT_EQ(s().submasters[2].level, 100);

    // The page changes while a strip is held: the release still restores the submaster it flashed.
    panel->flashDown(2);
    // The held flash remembers submaster 2, not strip 2, so after the move to offset 8 the release
    // leaves submaster 10 alone.
    panel->setPageOffset(8);
    panel->flashUp(2);
    EXPECT_EQ(s().submasters[2].level, 100);
    EXPECT_EQ(s().submasters[10].level, 0);
}

TEST_F(SubmasterPanelTest, AllFullAndAllZeroReachEverySubmasterWithOneMix)
{
    s().showModified = kFalse;
    const quint64 before = console.mixCount();
    // Every named submaster changes, yet the mix runs once for the whole batch.
    panel->allFull();
    for (int j = 0; j < kNamedSubmasters; ++j)
        ASSERT_EQ(s().submasters[j].level, 255) << j;
    EXPECT_EQ(console.mixCount(), before + 1);
    panel->allZero();
    EXPECT_EQ(s().submasters[255].level, 0);
    EXPECT_EQ(console.mixCount(), before + 2);
    EXPECT_EQ(s().showModified, kFalse);
}

TEST_F(SubmasterPanelTest, IndependentMixesAndLtpOnlyMarks)
{
    s().submasters[1].contents[0] = 100;
    // Slider position 0 is full. Scene A alone puts slot 1 at 255, and submaster 1 at level 0 does
    // not pull it down until it is independent.
    console.setSlider(0, 0); // Scene A channel 1 at full
    panel->faderMoved(1, 255); // level 0
    EXPECT_EQ(s().dmxLevels[0], 255);
    panel->independentClick(1, true);
    EXPECT_EQ(s().submasters[1].independent, 1);
    EXPECT_EQ(s().showModified, kTrue);
    EXPECT_EQ(s().dmxLevels[0], 0); // an independent submaster at 0 holds its channel at 0

    s().showModified = kFalse;
    const quint64 before = console.mixCount();
    // The LTP mark is a show edit that triggers no remix.
    panel->ltpClick(1, true);
    EXPECT_EQ(s().submasters[1].ltp, 1);
    EXPECT_EQ(s().showModified, kTrue);
    EXPECT_EQ(console.mixCount(), before);
}

TEST_F(SubmasterPanelTest, ChangeLabelAsksAndKeepsOnEmpty)
{
    s().submasters[1].label = "Sub 2";
    // An empty answer keeps the old label and the show unmodified. The prompt offers the current
    // label as its default.
    dialogs.answer("");
    panel->changeLabel(1);
    ASSERT_EQ(dialogs.asked().size(), 1u);
    EXPECT_EQ(dialogs.asked()[0].text, "Enter new label for submaster  2");
    EXPECT_EQ(dialogs.asked()[0].title, "Label Submaster");
    EXPECT_EQ(dialogs.asked()[0].defaultAnswer, "Sub 2");
    EXPECT_EQ(s().submasters[1].label, "Sub 2");
    EXPECT_EQ(s().showModified, kFalse);

    panel->setPageOffset(8);
    // At offset 8, strip 1 is submaster 9, and the signal carries that index.
    QSignalSpy texts(panel.get(), &SubmasterPanel::submasterTextsChanged);
    dialogs.answer("Wash");
    panel->changeLabel(1);
    EXPECT_EQ(s().submasters[9].label, "Wash");
    EXPECT_EQ(s().showModified, kTrue);
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts[0][0].toInt(), 9);
}

TEST_F(SubmasterPanelTest, ChangeSceneCopiesTheCueLevels)
{
    // Inverted positions: 40 records 60 % and 0 records 100 % in cue 3.
    console.setSlider(0, 40);  // 60 %
    console.setSlider(2, 0);   // 100 %
    cues->recordCue("A", "3", "", "");
    // Column 4 of the cue table holds channel 2's level. Text there copies as 0, replacing the 77
    // the submaster held.
    cues->table().setCell(cues->findCue("3"), 4, "abc"); // a cell without a number gives 0
    s().submasters[1].contents[1] = 77;
    s().submasters[1].level = 255;
    s().showModified = kFalse;

    // The answer is trimmed before the lookup.
    dialogs.answer("  3 ");
    panel->changeScene(1);
    ASSERT_EQ(dialogs.asked().size(), 1u);
    EXPECT_EQ(dialogs.asked()[0].text, "Enter new scene for submaster  2");
    EXPECT_EQ(dialogs.asked()[0].title, "Assign Scene to Submaster");
    EXPECT_EQ(dialogs.asked()[0].defaultAnswer, "0");
    const Submaster& sub = s().submasters[1];
    EXPECT_EQ(sub.scene, 3);
    EXPECT_EQ(sub.contents[0], 60);
    EXPECT_EQ(sub.contents[1], 0);
    EXPECT_EQ(sub.contents[2], 100);
    EXPECT_EQ(s().showModified, kTrue);
    // The submaster is up: its new cue reaches the output at once.
    console.setSlider(0, 100);
    console.setSlider(2, 100);
    EXPECT_EQ(s().dmxLevels[2], 255);

    // A number that is no cue keeps the scene and contents.
    dialogs.answer("9");
    panel->changeScene(1);
    EXPECT_EQ(sub.scene, 3);
    EXPECT_EQ(sub.contents[0], 60);
    dialogs.answer("");
    panel->changeScene(1);
    EXPECT_EQ(sub.scene, 3);
}

TEST_F(SubmasterPanelTest, NumberOfSubmastersKeepsOutOfRangeAnswers)
{
    // Every call asks for a layout once, whatever the answer, so seven rows give seven signals.
    QSignalSpy layout(panel.get(), &SubmasterPanel::layoutAsked);
    // Answers outside 8 to 256, or not numbers, keep the count yet still mark the show. 24.9 is
    // cut to 24, and only the empty answer changes nothing.
    struct Case {
        QString answer;
        int count;
        bool modified;
    } cases[] = {
        {"7", 16, true}, {"300", 16, true}, {"abc", 16, true}, {"24.9", 24, true},
        {"8", 8, true}, {"256", 256, true}, {"", 256, false},
    };
    for (const Case& c : cases) {
        // The flag is cleared per row so each row checks only its own call.
        s().showModified = kFalse;
        dialogs.answer(c.answer);
        panel->askNumberOfSubmasters();
        EXPECT_EQ(s().numSubmasters, c.count) << c.answer.toStdString();
        EXPECT_EQ(s().showModified == kTrue, c.modified) << c.answer.toStdString();
    }
    EXPECT_EQ(layout.size(), 7);
    EXPECT_EQ(dialogs.asked()[0].text, "Number of Submasters");
    EXPECT_EQ(dialogs.asked()[0].title, "Number of Submaster");
    EXPECT_EQ(dialogs.asked()[0].defaultAnswer, " 16");
}
