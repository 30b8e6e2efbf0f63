// The cue list window on the offscreen platform: the grid, clicks, editing, menus, print.
#include "platform/Twips_ui.h"
#include "show/CueListPanel.h"
#include "state/WindowLayout.h"
#include "support/DeskFixture.h"
#include "windows/frmMain.h"
#include "windows/frmCueList.h"

#include <QAction>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace lumi;

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

class CueListWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int n : {1, 5, 9}) {
            for (int i = 0; i < 4; ++i)
                fx.desk->console().setSlider(i, 100 - (n * 10 + i));
            fx.desk->cues().recordCue("A", QString::number(n), "3", "Look " + QString::number(n));
        }
        fx.desk->console().state().showModified = kFalse;
    }
    frmCueList& list() { return *qobject_cast<frmCueList*>(fx.desk->window(Window::CueList)); }
    CueTable& table() { return fx.desk->cues().table(); }
    QPoint cellCentre(int row, int column)
    {
        return list().grid()->visualRect(list().grid()->model()->index(row - 1, column)).center();
    }
    void click(int row, int column)
    {
        QTest::mouseClick(list().grid()->viewport(), Qt::LeftButton, {}, cellCentre(row, column));
    }
    DeskFixture fx{4};
};

} // namespace

TEST_F(CueListWindowTest, GridShowsTheTable)
{
    QTableView* grid = list().grid();
    EXPECT_EQ(grid->objectName(), "MSFlexGrid1");
    EXPECT_EQ(grid->model()->columnCount(), 7);
    EXPECT_EQ(grid->model()->rowCount(), 4); // three cues and the empty row
    EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), "Cue");
    EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), "Fade");
    EXPECT_EQ(grid->model()->headerData(6, Qt::Horizontal).toString(), "4");
    EXPECT_EQ(grid->model()->index(1, 3).data().toString(), "50");
    EXPECT_NEAR(pixelsToTwipsX(grid->horizontalHeader()->sectionSize(2)), 3500, 15);
    // A level column is at least its design width and holds a level of 100 whole.
    EXPECT_GE(pixelsToTwipsX(grid->horizontalHeader()->sectionSize(5)), 400 - 15);
    EXPECT_GE(grid->horizontalHeader()->sectionSize(5), grid->fontMetrics().horizontalAdvance("100") + 8);
}

TEST_F(CueListWindowTest, ClickEditAndDoubleClick)
{
    click(2, 0);
    EXPECT_EQ(list().label1()->text(), "Cue: 5");
    EXPECT_EQ(list().grid()->model()->index(1, 0).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(255, 255, 0));

    click(2, 4);
    EXPECT_EQ(list().txtSelected()->text(), "51");
    EXPECT_EQ(list().txtSelected()->selectedText(), "51");
    // Leaving the number cell gave it back its default colour.
    EXPECT_TRUE(list().grid()->model()->index(1, 0).data(Qt::BackgroundRole).isNull());
    QTest::keyClicks(list().txtSelected(), "77");
    EXPECT_EQ(table().cell(2, 4), "77");
    EXPECT_EQ(fx.desk->console().state().showModified, kTrue);

    // Double-click on cue 9's number with Scene A live: into Scene B.
    click(3, 0);
    EXPECT_EQ(list().label1()->text(), "Cue: 9");
    QTest::mouseDClick(list().grid()->viewport(), Qt::LeftButton, {}, cellCentre(3, 0));
    EXPECT_EQ(list().label1()->text(), "Cue 9 Loaded into Scene B");
    EXPECT_EQ(fx.desk->runTexts().lblSceneB(), "9");
    EXPECT_EQ(100 - fx.desk->console().slider(4 + 1), 91);
}

TEST_F(CueListWindowTest, DeleteCueMenuRemovesTheCurrentRow)
{
    click(1, 1);
    const QString number = table().cell(1, 0);
    // Asked first: No keeps the cue, Yes deletes it.
    fx.dialogs.answer("No");
    list().action("mnuDeleteCue")->trigger();
    EXPECT_EQ(table().cell(1, 0), number);
    ASSERT_EQ(fx.dialogs.messages().size(), 1);
    EXPECT_TRUE(fx.dialogs.messages()[0].endsWith("?"));
    fx.dialogs.answer("Yes");
    list().action("mnuDeleteCue")->trigger();
    EXPECT_EQ(table().cell(1, 0), "5");
}

TEST_F(CueListWindowTest, FaderWindowDeleteAsksForTheNumber)
{
    fx.dialogs.answers({"9", "Yes"});
    fx.desk->deleteCue();
    EXPECT_EQ(fx.dialogs.prompts(), QStringList({"Cue Number to delete: "}));
    EXPECT_EQ(fx.desk->cues().findCue("9"), -1);
}

TEST_F(CueListWindowTest, MenusHelpAndArrange)
{
    for (const char* name : {"mnuPrint", "mnuDeleteCue", "mnuArrange", "mnuHelp"})
        EXPECT_NE(list().action(name), nullptr) << name;
    EXPECT_EQ(list().action("mnuPrint")->text(), "&Print");
    EXPECT_EQ(list().action("mnuArrange")->text(), "Arrange All Windows");
    // F2 is the fader window's key, which works from this window too (one key, one action).
    EXPECT_TRUE(list().action("mnuArrange")->shortcut().isEmpty());
    list().action("mnuHelp")->trigger();
    EXPECT_EQ(fx.help.asked.last(), "::/cuelist_window.htm");

    list().action("mnuArrange")->trigger();
    // The cue list takes its place of the layout: the right column, to the screen's edge.
    const LayoutInput in = fx.desk->layoutInput();
    const QRect placed = clientOf(arrangeWindows(in).at(Window::CueList), in.frame);
    EXPECT_EQ(list().geometry().topLeft(), placed.topLeft());
    EXPECT_EQ(list().frameGeometry().right(), in.screen.right());
}

TEST_F(CueListWindowTest, OnANarrowCueListTheShowDateStaysWholeInTheWindow)
{
    // The narrowest the layout gives the cue list, and a wide one.
    for (int width : {LayoutInput{}.minCueList.width(), twipsToPixelsX(7000)}) {
        list().resize(width, twipsToPixelsY(4000));
        QCoreApplication::processEvents();
        auto* date = list().findChild<QLabel*>("lblDate");
        auto* name = list().findChild<QLabel*>("lblShowName");
        ASSERT_NE(date, nullptr);
        ASSERT_NE(name, nullptr);
        const QRect dateRect(date->mapTo(&list(), QPoint(0, 0)), date->size());
        EXPECT_TRUE(list().rect().contains(dateRect)) << "date cut off at width " << width;
        EXPECT_FALSE(QRect(name->mapTo(&list(), QPoint(0, 0)), name->size()).intersects(dateRect)) << width;
        EXPECT_GE(date->contentsRect().width(), date->fontMetrics().horizontalAdvance(date->text())) << width;
    }
}

TEST_F(CueListWindowTest, ResizeRuleKeepsTheGridWhenTooSmall)
{
    list().resize(twipsToPixelsX(6000), twipsToPixelsY(4000));
    QCoreApplication::processEvents();
    EXPECT_NEAR(pixelsToTwipsX(list().grid()->width()), 5900, 30);
    EXPECT_NEAR(pixelsToTwipsY(list().grid()->height()), 2500, 30);
    const QSize before = list().grid()->size();
    list().resize(twipsToPixelsX(6000), twipsToPixelsY(1400));
    QCoreApplication::processEvents();
    EXPECT_EQ(list().grid()->size(), before);
}

TEST_F(CueListWindowTest, PrintWithoutAPrinterWritesAPdfAndSaysWhere)
{
    QTemporaryDir out;
    list().defaultPrinter = [] { return std::unique_ptr<QPrinter>(); }; // a machine without a printer
    const QString path = list().mnuPrint_Click(out.path());
    ASSERT_FALSE(path.isEmpty());
    QFile pdf(path);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5).startsWith("%PDF"));
    EXPECT_GT(pdf.size(), 500);
    ASSERT_EQ(fx.dialogs.messages().size(), 1);
    EXPECT_TRUE(fx.dialogs.messages()[0].endsWith(QDir::toNativeSeparators(path)));
    EXPECT_TRUE(path.startsWith(out.path()));
}
