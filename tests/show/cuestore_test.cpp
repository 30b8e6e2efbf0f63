// The cue store: finding, loading, recording, sorting and deleting cues.
#include "platform/ScriptedDialogs.h"
#include "show/CueStore.h"
#include "state/Console.h"
#include "state/RunTexts.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace lumi;

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

struct Desk {
    Console console;
    RunTexts run;
    ScriptedDialogs dialogs;
    std::unique_ptr<CueStore> store;

    explicit Desk(int channels = 4)
    {
        console.state().numChannels = static_cast<int16_t>(channels);
        console.resetDesk();
        store = std::make_unique<CueStore>(console, run, dialogs);
    }
    CueTable& table() { return store->table(); }
    // Adds a cue as a show file would, with the given level texts.
    void add(const QString& number, const QString& fade, const QString& title, std::vector<QString> levels)
    {
        Cue c;
        c.cueNumber = number;
        c.fadeTime = fade;
        c.title = title;
        c.levels = QList<QString>(levels.begin(), levels.end());
        table().appendCue(c);
    }
    // Drops the empty row that labelGrid leaves, as a show with cues has none.
    void dropEmptyRow()
    {
        for (int r = 1; r <= table().lastRow(); ++r)
            if (table().cue(r).isEmpty()) {
                table().removeCueRow(r);
                return;
            }
    }
    QStringList numbers()
    {
        QStringList out;
        for (int r = 1; r <= table().lastRow(); ++r)
            out << table().cell(r, 0);
        return out;
    }
};

} // namespace

TEST(CueStore, LabelGridLeavesHeaderAndOneEmptyRow)
{
    Desk d(4);
    EXPECT_EQ(d.table().rows(), 2);
    EXPECT_EQ(d.table().columns(), 7);
    EXPECT_EQ(d.table().cell(0, 0), "Cue");
    EXPECT_EQ(d.table().cell(0, 1), "Fade");
    EXPECT_EQ(d.table().cell(0, 2), "Title");
    EXPECT_EQ(d.table().cell(0, 3), "1");
    EXPECT_EQ(d.table().cell(0, 6), "4");
    EXPECT_TRUE(d.table().cue(1).isEmpty());
}

TEST(CueStore, FindCueComparesTrimmedTextExactly)
{
    Desk d;
    d.add("3", "1", "first three", {});
    d.add("3", "1", "second three", {});
    d.add("5", "1", "", {});
    d.add("5.5", "1", "", {});
    d.dropEmptyRow();
    struct Case { const char* text; int row; };
    const Case cases[] = {{" 5 ", 3}, {"5", 3}, {"5.0", -1}, {"05", -1}, {"3", 1}, {"5.5", 4}, {"", -1}, {"\t5", -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(d.store->findCue(c.text), c.row) << c.text;
        EXPECT_EQ(d.table().currentColumn(), 0);
        EXPECT_EQ(d.table().currentRow(), c.row == -1 ? d.table().lastRow() : c.row);
    }
}

TEST(CueStore, LoadConvertsLevelTextsAndLimitsThemToTheFaderTravel)
{
    Desk d(8);
    d.add("4", "2.5", "Sunrise", {"55", "50.5", "", "100", "250", "-20", "abc", " 7x"});
    d.dropEmptyRow();
    d.console.setSlider(8 + 2, 0); // Scene B stays as it is
    const quint64 mixesBefore = d.console.mixCount();
    d.store->loadSceneA(" 4 ");
    const int expectedLevels[] = {55, 50, 0, 100, 100, 0, 0, 7};
    int moved = 0;
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(100 - d.console.slider(i), expectedLevels[i]) << "fader " << i + 1;
        moved += expectedLevels[i] != 0;
    }
    EXPECT_EQ(d.console.slider(8 + 2), 0);
    // The whole cue arrives in one mix, however many faders moved.
    ASSERT_GT(moved, 1);
    EXPECT_EQ(d.console.mixCount() - mixesBefore, 1u);
    EXPECT_EQ(d.run.txtRate(), "2.5");
    EXPECT_EQ(d.run.lblSceneA(), "4");
    EXPECT_EQ(d.run.lblSceneNameA(), "Sunrise");
    EXPECT_EQ(d.store->statusLine(), "Cue 4 Loaded into Scene A");
    EXPECT_EQ(d.table().cellColour(1, 0), kLoadedCueTint);
    EXPECT_EQ(d.table().currentRow(), 1);
    EXPECT_EQ(d.table().currentColumn(), 0);
    EXPECT_EQ(d.console.state().showModified, kFalse);

    d.table().setCellColour(1, 0, kDefaultCellColour);
    d.store->loadSceneB("4");
    EXPECT_EQ(d.store->statusLine(), "Cue 4 Loaded into Scene B");
    EXPECT_EQ(d.table().cellColour(1, 0), kLoadedCueTint);
    EXPECT_EQ(100 - d.console.slider(8 + 0), 55);
    EXPECT_EQ(d.run.lblSceneB(), "4");
}

TEST(CueStore, LoadOfMissingOrBlankCueChangesNothing)
{
    Desk d;
    d.add("1", "3", "One", {"10", "20", "30", "40"});
    d.run.set(RunTexts::Rate, "9");
    for (const char* text : {"", "   ", "2", "1.0"}) {
        d.store->loadSceneA(text);
        EXPECT_EQ(d.console.slider(0), 100) << text;
        EXPECT_EQ(d.run.txtRate(), "9");
        EXPECT_EQ(d.run.lblSceneA(), "1");
        EXPECT_EQ(d.store->statusLine(), "");
    }
}

TEST(CueStore, RecordNewCueBetweenOthersWithDefaultFadeTime)
{
    Desk d(4);
    d.add("5", "1", "five", {"1", "1", "1", "1"});
    d.add("10", "1", "ten", {"1", "1", "1", "1"});
    d.dropEmptyRow();
    const int levelsB[] = {0, 55, 100, 7};
    for (int i = 0; i < 4; ++i)
        d.console.setSlider(4 + i, 100 - levelsB[i]);
    d.store->recordCue("B", " 7 ", "", "");
    EXPECT_EQ(d.numbers(), QStringList({"5", "7", "10"}));
    EXPECT_EQ(d.table().cell(2, 1), "2");
    EXPECT_EQ(d.table().cell(2, 2), "");
    EXPECT_EQ(d.table().cell(2, 3), "0");
    EXPECT_EQ(d.table().cell(2, 4), "55");
    EXPECT_EQ(d.table().cell(2, 5), "100");
    EXPECT_EQ(d.table().cell(2, 6), "7");
    EXPECT_EQ(d.table().currentRow(), 2); // the cursor follows the recorded cue
    EXPECT_EQ(d.console.state().showModified, kTrue);
}

TEST(CueStore, RecordOverExistingCueKeepsWhatIsNotGiven)
{
    Desk d(2);
    d.add("5", "4", "Keep me", {"1", "2"});
    d.dropEmptyRow();
    d.console.setSlider(0, 20);
    d.store->recordCue("A", "5", "3", "");
    EXPECT_EQ(d.table().lastRow(), 1);
    EXPECT_EQ(d.table().cell(1, 1), "3");
    EXPECT_EQ(d.table().cell(1, 2), "Keep me");
    EXPECT_EQ(d.table().cell(1, 3), "80");
    EXPECT_EQ(d.table().cell(1, 4), "0");
    d.store->recordCue("A", "5", "", "New");
    EXPECT_EQ(d.table().cell(1, 1), "3");
    EXPECT_EQ(d.table().cell(1, 2), "New");
}

TEST(CueStore, RecordIntoEmptyListKeepsTheEmptyRowAfterTheCue)
{
    Desk d(2);
    d.store->recordCue("A", "1", "", "");
    ASSERT_EQ(d.table().lastRow(), 2);
    EXPECT_EQ(d.table().cell(1, 0), "1");
    EXPECT_TRUE(d.table().cue(2).isEmpty());
    // A blank number records nothing (it would match the empty row).
    d.console.state().showModified = kFalse;
    d.store->recordCue("A", "  ", "", "");
    EXPECT_TRUE(d.table().cue(2).isEmpty());
    EXPECT_EQ(d.console.state().showModified, kFalse);
}

TEST(CueStore, SortIsNumericStableAndPutsRowsWithoutNumberLast)
{
    Desk d(1);
    for (const char* n : {"10", "2", "", "1.5", "x", "2", "-1", "1e1"})
        d.add(n, QString::fromLatin1(n) + "f", "", {});
    d.dropEmptyRow();
    d.store->sortCues();
    EXPECT_EQ(d.numbers(), QStringList({"-1", "1.5", "2", "2", "10", "1e1", "", "x"}));
    EXPECT_EQ(d.table().cell(3, 1), "2f");
    EXPECT_EQ(d.table().currentColumn(), 0);
}

TEST(CueStore, DeleteAsksForTheNumberAndRemovesOnlyAnExistingCue)
{
    Desk d(1);
    d.add("3", "1", "", {});
    d.add("12.5", "1", "", {});
    d.dropEmptyRow();

    d.dialogs.answer("12");
    d.store->mnuDeleteCue_Click();
    ASSERT_EQ(d.dialogs.asked().size(), 1u);
    EXPECT_EQ(d.dialogs.asked()[0].text, "Cue Number to delete: ");
    EXPECT_EQ(d.dialogs.asked()[0].title, "Delete cue");
    EXPECT_EQ(d.dialogs.asked()[0].defaultAnswer, "");
    EXPECT_EQ(d.table().lastRow(), 2);
    EXPECT_EQ(d.console.state().showModified, kFalse);
    EXPECT_TRUE(d.dialogs.messages().isEmpty());

    for (const char* empty : {"", "   "}) {
        d.dialogs.answer(empty);
        d.store->mnuDeleteCue_Click();
        EXPECT_EQ(d.table().lastRow(), 2);
    }

    d.dialogs.answers({" 12.5", "Yes"});
    d.store->mnuDeleteCue_Click();
    EXPECT_EQ(d.numbers(), QStringList({"3"}));
    EXPECT_EQ(d.console.state().showModified, kTrue);

    // The only row left is emptied, not removed.
    d.dialogs.answers({"3", "Yes"});
    d.store->mnuDeleteCue_Click();
    ASSERT_EQ(d.table().lastRow(), 1);
    EXPECT_TRUE(d.table().cue(1).isEmpty());
}

TEST(CueStore, ModelShowsRowsWithoutTheHeaderAndReportsChanges)
{
    Desk d(3);
    CueTable& t = d.table();
    QSignalSpy changed(&t, &QAbstractItemModel::dataChanged);
    d.store->recordCue("A", "2", "", "Two");
    EXPECT_EQ(t.rowCount(), 2);
    EXPECT_EQ(t.columnCount(), 6);
    EXPECT_EQ(t.data(t.index(0, 0)).toString(), "2");
    EXPECT_EQ(t.data(t.index(0, 2)).toString(), "Two");
    EXPECT_EQ(t.headerData(4, Qt::Horizontal).toString(), "2");
    d.store->loadSceneA("2");
    EXPECT_FALSE(t.data(t.index(0, 0), CueTable::ColourRole).isNull());
    EXPECT_GT(changed.count(), 0);
}
