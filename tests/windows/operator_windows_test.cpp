// What an operator meets in the windows: the cue list's cursor, colours and cue-number
// column, the run console's Save and fade time box, bumps held on the keyboard, multi-line
// channel labels, screen readers, DMX levels and the printed cue listing.
#include "platform/Twips_ui.h"
#include "show/CueListPanel.h"
#include "support/DeskFixture.h"
#include "windows/OutputMonitor.h"
#include "windows/frmCueList.h"
#include "windows/frmMain.h"
#include "windows/frmRun.h"

#include <QAccessible>
#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QRegularExpression>
#include <QLineEdit>
#include <QPrinter>
#include <QScrollBar>
#include <QSlider>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace lumi;

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

class OperatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int n : {1, 5, 9}) {
            for (int i = 0; i < 4; ++i)
                console().setSlider(i, 100 - (n * 10 + i));
            cues().recordCue("A", QString::number(n), "0", "Look " + QString::number(n));
        }
        console().state().showModified = kFalse;
    }
    Console& console() { return fx.desk->console(); }
    CueStore& cues() { return fx.desk->cues(); }
    frmMain& main() { return *fx.desk->mainWindow(); }
    frmRun& run() { return *qobject_cast<frmRun*>(fx.desk->window(Window::Run)); }
    frmCueList& list() { return *qobject_cast<frmCueList*>(fx.desk->window(Window::CueList)); }
    QRect cellRect(int row, int column)
    {
        return list().grid()->visualRect(list().grid()->model()->index(row - 1, column));
    }
    void click(int row, int column)
    {
        QTest::mouseClick(list().grid()->viewport(), Qt::LeftButton, {}, cellRect(row, column).center());
    }
    QColor shownColour(int row, int column)
    {
        // What the grid paints, frozen cue-number column included.
        QTableView* grid = list().grid();
        const QImage shot = grid->grab().toImage();
        const QPoint at = grid->viewport()->mapTo(grid, cellRect(row, column).topLeft() + QPoint(5, 5));
        return shot.pixelColor(at);
    }
    QColor boxColour(QWidget* w) { return w->palette().color(QPalette::Base); }
    DeskFixture fx{4};
};

} // namespace

TEST_F(OperatorTest, CueListCellIsLeftWhenTheConsoleMovesTheCursor)
{
    click(3, 4);
    ASSERT_EQ(boxColour(list().txtSelected()), QColor(255, 255, 0));
    // Go with fade time 0: the fade ends at the first tick and the next cue loads.
    fx.desk->runTexts().set(RunTexts::Rate, "0");
    fx.desk->playback().cmdGo_Click();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !fx.desk->playback().fading(); }, 5000));
    EXPECT_EQ(boxColour(list().txtSelected()), QColor(Qt::white));
    EXPECT_EQ(cues().table().cellColour(3, 4), kDefaultCellColour);
    EXPECT_NE(shownColour(3, 4), QColor(255, 255, 0));
    QTest::keyClicks(list().txtSelected(), "9");
    EXPECT_EQ(cues().table().cell(3, 4), "91"); // the number column is current: nothing written
}

TEST_F(OperatorTest, LoadedCueTintShowsOnTheCurrentCell)
{
    click(2, 0);
    EXPECT_EQ(shownColour(2, 0), QColor(255, 255, 0)); // selected by a click: yellow
    QTest::mouseDClick(list().grid()->viewport(), Qt::LeftButton, {}, cellRect(2, 0).center());
    ASSERT_EQ(list().label1()->text(), "Cue 5 Loaded into Scene B");
    EXPECT_EQ(cues().table().currentRow(), 2);
    EXPECT_EQ(shownColour(2, 0), QColor(200, 255, 255));
    // A load from the run console tints its cue too, and it stays current.
    cues().loadSceneA("9");
    EXPECT_EQ(shownColour(3, 0), QColor(200, 255, 255));
}

TEST_F(OperatorTest, CueNumbersStayInViewWhenScrollingSideways)
{
    fx.dialogs.answer("48");
    fx.desk->lifecycle().askNumChannels();
    for (int n = 1; n <= 40; ++n)
        cues().recordCue("A", QString::number(n), "1", "Cue " + QString::number(n));
    list().resize(twipsToPixelsX(6000), twipsToPixelsY(5000));
    list().show();
    QCoreApplication::processEvents();
    QTableView* grid = list().grid();
    grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum());
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    ASSERT_GT(grid->horizontalScrollBar()->value(), 0);
    ASSERT_GT(grid->verticalScrollBar()->value(), 0);

    // At the left edge of the grid, level with the last cue, the operator reads its number.
    const QModelIndex last = grid->model()->index(grid->model()->rowCount() - 2, 5);
    const int y = grid->visualRect(last).center().y();
    const QPoint left = grid->viewport()->mapTo(grid, QPoint(4, y));
    QWidget* under = grid->childAt(left);
    ASSERT_NE(under, nullptr);
    auto* fixed = qobject_cast<QTableView*>(under->parentWidget());
    ASSERT_NE(fixed, nullptr);
    ASSERT_NE(fixed, grid);
    const QModelIndex shown = fixed->indexAt(under->mapFrom(grid, left));
    EXPECT_EQ(shown.column(), 0);
    EXPECT_EQ(shown.data().toString(), "40");
    EXPECT_FALSE(fixed->accessibleName().isEmpty());

    // A click there is a click on the cue's number.
    QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(grid, left));
    EXPECT_EQ(list().label1()->text(), "Cue: 40");
    EXPECT_EQ(cues().table().currentColumn(), 0);

    // The cursor moved by keyboard to a level cell under the cue numbers: it scrolls out.
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(0, 5));
    QCoreApplication::processEvents();
    QTest::keyClick(grid, Qt::Key_Left);
    QTest::keyClick(grid, Qt::Key_Left);
    QTest::keyClick(grid, Qt::Key_Left);
    EXPECT_EQ(grid->currentIndex().column(), 2);
    EXPECT_GE(grid->visualRect(grid->currentIndex()).left(), fixed->width() - 1);


    // A show load starts the list afresh: the fixed view still shows the numbers only.
    cues().labelGrid();
    QCoreApplication::processEvents();
    EXPECT_EQ(list().fixedColumn(), fixed);
    EXPECT_FALSE(fixed->isColumnHidden(0));
    for (int c = 1; c < grid->model()->columnCount(); ++c)
        EXPECT_TRUE(fixed->isColumnHidden(c)) << c;
    EXPECT_EQ(fixed->columnWidth(0), grid->columnWidth(0));
}

TEST_F(OperatorTest, FadeTimeSetThroughTheAccessibilityInterfaceIsUsed)
{
    QLineEdit* box = run().txtRate();
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(box);
    ASSERT_NE(a, nullptr);
    a->setText(QAccessible::Value, "3");
    EXPECT_EQ(box->text(), "3");
    EXPECT_EQ(fx.desk->runTexts().txtRate(), "3");
    fx.desk->playback().cmdGo_Click();
    EXPECT_EQ(console().state().fadeTimeMs, 3000);
    fx.desk->playback().timer().stop();
    // A text set by code elsewhere (a cue load) still shows.
    cues().loadSceneB("9");
    EXPECT_EQ(box->text(), "0");
}

TEST_F(OperatorTest, SpaceBumpEndsWhenTheFocusOrTheWindowGoes)
{
    main().show();
    QApplication::setActiveWindow(&main());
    BumpButton* bump = main().bumpButton(2);
    bump->setFocus();
    ASSERT_TRUE(bump->hasFocus());
    QTest::keyPress(bump, Qt::Key_Space);
    ASSERT_EQ(console().state().dmxLevels[2], 255);
    main().slider(2)->setFocus(); // Tab or the mouse moves on before Space is released
    EXPECT_EQ(console().state().dmxLevels[2], 0);
    EXPECT_FALSE(bump->isDown());
    QTest::keyRelease(main().slider(2), Qt::Key_Space); // the late release changes nothing
    EXPECT_EQ(console().state().dmxLevels[2], 0);

    bump->setFocus();
    QTest::keyPress(bump, Qt::Key_Space);
    ASSERT_EQ(console().state().dmxLevels[2], 255);
    QApplication::setActiveWindow(&run()); // another window comes to the front
    EXPECT_EQ(console().state().dmxLevels[2], 0);
}

TEST_F(OperatorTest, MonitorCaptionAfterAReload)
{
    console().setMonitorCaption("DMX Output on Enttec Open DMX USB"); // as an open device set it
    fx.dialogs.answer("6");
    fx.desk->lifecycle().askNumChannels(); // no device opens with the default device type
    ASSERT_NE(fx.desk->outputMonitor(), nullptr);
    EXPECT_EQ(fx.desk->outputMonitor()->windowTitle(), "DMX Output");
}

TEST_F(OperatorTest, ChannelLabelsWrapOntoASecondLine)
{
    main().show();
    QTextEdit* box = main().labelBox(1);
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, "Front wash");
    EXPECT_EQ(console().state().chanLabel[1], "Front wash");
    QCoreApplication::processEvents();
    // Both lines stand inside the box.
    EXPECT_GE(box->document()->documentLayout()->documentSize().height(), 2 * box->fontMetrics().height());
    EXPECT_LE(box->document()->documentLayout()->documentSize().height(), box->viewport()->height() + 1);
    EXPECT_EQ(box->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // Enter breaks the line; Tab goes on to the fader.
    QTest::keyClick(box, Qt::Key_Return);
    QTest::keyClicks(box, "SR");
    EXPECT_EQ(console().state().chanLabel[1], "Front wash\nSR");
    QTest::keyClick(box, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), main().slider(1));
    EXPECT_EQ(console().state().chanLabel[1], "Front wash\nSR");
    // A label set by the console (a show load) shows as it stands, centred.
    console().setChannelLabel(3, "Cyc\nblue");
    EXPECT_EQ(main().labelBox(3)->toPlainText(), "Cyc\nblue");
    EXPECT_EQ(main().labelBox(3)->document()->defaultTextOption().alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
}

TEST_F(OperatorTest, LabelsShowingLiveValuesKeepTheirTextAsName)
{
    fx.desk->showAbout();
    fx.desk->showDeviceDialog();
    cues().loadSceneA("5");
    cues().setText(CueStore::Text::ShowName, "Hamlet");
    cues().setText(CueStore::Text::ShowDate, "12/12/2026");
    fx.desk->runTexts().set(RunTexts::Time, "1.5");
    console().setMonitorMessage("5 bytes");
    int checked = 0;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        for (QLabel* label : top->findChildren<QLabel*>()) {
            if (label->text().isEmpty() || !label->isVisibleTo(top))
                continue;
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(label);
            ASSERT_NE(a, nullptr);
            // A caption with a mnemonic is read without its "&".
            QString text = label->text();
            if (label->buddy())
                text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
            EXPECT_EQ(a->text(QAccessible::Name), text)
                << top->objectName().toStdString() << " " << label->objectName().toStdString();
            ++checked;
        }
    }
    EXPECT_GT(checked, 20);
    // The keypad text of the run console's status bar, too.
    fx.desk->playback().HandleKeypress('4');
    QWidget* status = run().findChild<QWidget*>("StatusBar1");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(status)->text(QAccessible::Name), "4");
    EXPECT_EQ(status->accessibleDescription(), "Keypad entry");
    // The live ones say what they are.
    const struct { QWidget* window; const char* name; const char* description; } live[] = {
        {&run(), "lblSceneA", "Scene A cue number"},
        {&run(), "lblSceneB", "Scene B cue number"},
        {&run(), "lblSceneNameA", "Scene A name; click to rename"},
        {&run(), "lblTime", "Remaining fade time in seconds"},
        {&list(), "lblShowName", "Show name"},
        {&list(), "lblDate", "Show date"},
        {&list(), "Label1", "Cue list status"},
        {fx.desk->outputMonitor(), "lblOut", "Last message sent to the DMX USB Pro"},
        {fx.desk->outputMonitor(), "lblLevel_0", "Output level 1 in percent"},
    };
    for (const auto& l : live) {
        auto* label = l.window->findChild<QLabel*>(l.name);
        ASSERT_NE(label, nullptr) << l.name;
        EXPECT_EQ(label->accessibleDescription(), l.description) << l.name;
    }
}

TEST_F(OperatorTest, ShowDmxLevelsShowsWhatGoesOnTheWire)
{
    OutputMonitor* monitor = fx.desk->outputMonitor();
    QAction* mark = main().action("mnuShowDmxLevels");
    ASSERT_TRUE(mark->isCheckable());
    console().setSlider(0, 50);       // Scene A fader 1 at 50 %
    console().setSlider(4 + 1, 0);    // Scene B fader 2 at 100 %
    console().setSlider(1, 100);      // Scene A fader 2 at 0 %
    ASSERT_EQ(main().levelBox(0)->text(), "50");
    ASSERT_EQ(monitor->levelLabel(0)->text(), "49"); // 127 on the wire, floored to percent

    mark->trigger();
    EXPECT_TRUE(mark->isChecked());
    EXPECT_TRUE(console().showDmxLevels());
    EXPECT_TRUE(fx.dialogs.messages().isEmpty());
    EXPECT_EQ(main().levelBox(0)->text(), "127");
    EXPECT_EQ(main().levelBox(4 + 1)->text(), "255");
    EXPECT_EQ(main().levelBox(1)->text(), "0");
    EXPECT_EQ(monitor->levelLabel(0)->text(), "127");
    EXPECT_EQ(monitor->levelLabel(0)->accessibleDescription(), "Output level 1 in DMX");
    console().setSlider(0, 80); // 20 %: 51 on the wire
    EXPECT_EQ(main().levelBox(0)->text(), "51");
    EXPECT_EQ(monitor->levelLabel(0)->text(), QString::number(console().state().dmxLevels[0]));
    // Cues stay in percent.
    cues().recordCue("A", "12", "", "");
    EXPECT_EQ(cues().table().cell(cues().findCue("12"), 3), "20");

    mark->trigger();
    EXPECT_FALSE(console().showDmxLevels());
    EXPECT_EQ(main().levelBox(0)->text(), "20");
    EXPECT_EQ(monitor->levelLabel(0)->text(), "20");

    // The mark comes back after a reload, from the settings.
    mark->trigger();
    fx.dialogs.answer("5");
    fx.desk->lifecycle().askNumChannels();
    EXPECT_EQ(fx.stored("ShowDmxLevels"), "-1");
    EXPECT_TRUE(main().action("mnuShowDmxLevels")->isChecked());
}

TEST_F(OperatorTest, PrintGoesToThePrinterTheSeamGives)
{
    QTemporaryDir out;
    // No printer: a PDF in the folder, and the operator is told where.
    list().defaultPrinter = [] { return std::unique_ptr<QPrinter>(); };
    const QString pdf = list().mnuPrint_Click(out.path());
    ASSERT_FALSE(pdf.isEmpty());
    EXPECT_TRUE(pdf.startsWith(out.path()));
    ASSERT_EQ(fx.dialogs.messages().size(), 1);

    // A printer: the listing goes there and nothing is said.
    const QString printed = out.filePath("printer.pdf");
    list().defaultPrinter = [printed] {
        auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
        p->setOutputFormat(QPrinter::PdfFormat);
        p->setOutputFileName(printed);
        return p;
    };
    EXPECT_TRUE(list().mnuPrint_Click(out.path()).isEmpty());
    EXPECT_EQ(fx.dialogs.messages().size(), 1);
    QFile job(printed);
    ASSERT_TRUE(job.open(QIODevice::ReadOnly));
    EXPECT_TRUE(job.read(5).startsWith("%PDF"));
}
