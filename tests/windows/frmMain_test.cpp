// The fader window on the offscreen platform: strips, scrolling, bumps, menus.
#include "platform/Twips_ui.h"
#include "state/WindowLayout.h"
#include "support/DeskFixture.h"
#include "windows/OutputMonitor.h"
#include "windows/ProgBar.h"
#include "windows/frmMain.h"

#include <QAction>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

using namespace lumi;

namespace {

class FaderWindowTest : public ::testing::Test {
protected:
    frmMain& main() { return *fx.desk->mainWindow(); }
    Console& console() { return fx.desk->console(); }
    // A control's left edge in the window's strip area.
    int x(QWidget* w) { return w->mapTo(main().centralWidget(), QPoint(0, 0)).x(); }
    void setWidthTwips(double twips)
    {
        main().resize(twipsToPixelsX(twips), main().height());
        QCoreApplication::processEvents();
    }
    DeskFixture fx;
};

TEST_F(FaderWindowTest, StripsAfterStartUp)
{
    ASSERT_NE(fx.desk->mainWindow(), nullptr);
    EXPECT_EQ(main().windowTitle(), "Lumivardenix  16 faders");
    for (int k = 0; k < 32; ++k) {
        main().showColumn(k % 16); // strips are made as they come into view
        QSlider* s = main().findChild<QSlider*>(QString("SliderChan_%1").arg(k));
        ASSERT_NE(s, nullptr) << k;
        EXPECT_EQ(s->value(), 0); // the widget shows the level: at the bottom
        EXPECT_EQ(console().slider(k), 100);
        EXPECT_EQ(main().levelBox(k)->text(), "0");
        EXPECT_EQ(main().levelBox(k)->objectName(), QString("txtLevel_%1").arg(k));
    }
    EXPECT_EQ(main().findChild<QSlider*>("SliderChan_32"), nullptr);
    main().showColumn(3);
    EXPECT_EQ(main().slider(3)->accessibleName(), "Scene A fader 4");
    EXPECT_EQ(main().slider(16 + 3)->accessibleName(), "Scene B fader 4");
    // A labelled channel is named by its label as well, in both rows.
    console().setChannelLabel(3, "Front wash");
    EXPECT_EQ(main().slider(3)->accessibleName(), "Scene A fader 4, Front wash");
    EXPECT_EQ(main().slider(16 + 3)->accessibleName(), "Scene B fader 4, Front wash");
    EXPECT_EQ(main().bumpButton(16 + 3)->accessibleName(), "Scene B bump 4");
    main().showColumn(0);
    EXPECT_EQ(main().labelBox(0)->text(), "1");
    main().showColumn(15);
    EXPECT_EQ(main().labelBox(16 + 15)->text(), "16");
    EXPECT_TRUE(main().labelBox(16)->isReadOnly());
    EXPECT_FALSE(main().labelBox(0)->isReadOnly());
    // The output monitor shows a bar per fader.
    OutputMonitor* monitor = fx.desk->outputMonitor();
    ASSERT_NE(monitor, nullptr);
    EXPECT_EQ(monitor->bars(), 16);
    EXPECT_EQ(monitor->windowTitle(), "DMX Output");
    EXPECT_EQ(monitor->channelLabel(15)->text(), " 16");
    EXPECT_EQ(monitor->bar(3)->accessibleName(), "Output level 4");
}

TEST_F(FaderWindowTest, ScrollBarFollowsTheWidth)
{
    setWidthTwips(6000);
    main().scrollBar()->setFocus(); // keeps no strip shown for the focus' sake
    QScrollBar* bar = main().scrollBar();
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(bar->maximum(), 5);
    EXPECT_EQ(bar->pageStep(), 10);
    EXPECT_EQ(main().column(15), nullptr); // not in view yet: not made
    bar->setValue(5); // strips 6..16 at the left
    EXPECT_EQ(x(main().slider(5)), twipsToPixelsX(15));
    EXPECT_EQ(x(main().slider(16 + 5)), twipsToPixelsX(15));
    EXPECT_LT(x(main().slider(0)), 0);
    EXPECT_FALSE(main().column(0)->isVisible()); // scrolled out: not painted at all
    EXPECT_TRUE(main().column(15)->isVisible());

    // As wide as the strips (to the pixel, which is a little under 16 x 520 twips):
    // still scrollable by one.
    main().resize(static_cast<int>(16 * 520 * QGuiApplication::primaryScreen()->logicalDotsPerInchX() / 1440), main().height());
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(bar->maximum(), 1);

    setWidthTwips(16 * 520 + 200);
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(x(main().slider(0)), twipsToPixelsX(15));
    EXPECT_TRUE(main().column(0)->isVisible());

    setWidthTwips(700); // narrower than two strips still pages by one
    EXPECT_EQ(bar->pageStep(), 1);
}

TEST_F(FaderWindowTest, MovingAFaderShowsOnTheLevelBoxAndTheMonitor)
{
    OutputMonitor* monitor = fx.desk->outputMonitor();
    QCoreApplication::processEvents();
    main().slider(2)->setValue(50); // the operator drags fader 3 to 50 %
    EXPECT_EQ(console().slider(2), 50);
    main().slider(2)->setValue(30);
    EXPECT_EQ(main().levelBox(2)->text(), "30");
    main().slider(2)->setValue(50);
    EXPECT_EQ(main().levelBox(2)->text(), "50");
    EXPECT_EQ(monitor->bar(2)->value(), 127);
    EXPECT_EQ(monitor->levelLabel(2)->text(), "49");
    EXPECT_EQ(console().state().dmxLevels[2], 127);
    EXPECT_EQ(monitor->levelLabel(3)->text(), "0");

    // Only the bar that changed is painted again.
    monitor->show();
    QCoreApplication::processEvents();
    const int before3 = monitor->bar(3)->paintCount();
    const int before2 = monitor->bar(2)->paintCount();
    main().slider(2)->setValue(0);
    monitor->repaint();
    EXPECT_GT(monitor->bar(2)->paintCount(), before2);
    EXPECT_EQ(monitor->bar(3)->paintCount(), before3);

    // The live scene's level boxes are yellow.
    EXPECT_EQ(main().levelBox(0)->palette().color(QPalette::Base), QColor(255, 255, 0));
    EXPECT_EQ(main().levelBox(16)->palette().color(QPalette::Base), QColor(255, 255, 255));
}

TEST_F(FaderWindowTest, BumpButtons)
{
    BumpButton* bump = main().bumpButton(4);
    // Right button toggles between zero and full; releasing it changes nothing.
    console().setSlider(4, 50); // 50 %
    QTest::mousePress(bump, Qt::RightButton);
    EXPECT_EQ(main().levelBox(4)->text(), "0");
    QTest::mouseRelease(bump, Qt::RightButton);
    EXPECT_EQ(main().levelBox(4)->text(), "0");
    QTest::mousePress(bump, Qt::RightButton);
    EXPECT_EQ(main().levelBox(4)->text(), "100");
    QTest::mouseRelease(bump, Qt::RightButton);
    EXPECT_EQ(console().state().dmxLevels[4], 255);

    // Left button: full while held, zero after, whatever the level before.
    console().setSlider(4, 70); // 30 %
    QTest::mousePress(bump, Qt::LeftButton);
    EXPECT_EQ(main().levelBox(4)->text(), "100");
    EXPECT_EQ(console().state().dmxLevels[4], 255);
    QTest::mouseRelease(bump, Qt::LeftButton);
    EXPECT_EQ(main().levelBox(4)->text(), "0");
    EXPECT_EQ(console().state().dmxLevels[4], 0);

    // The keyboard bumps with Space.
    QTest::keyPress(bump, Qt::Key_Space);
    EXPECT_EQ(console().state().dmxLevels[4], 255);
    QTest::keyRelease(bump, Qt::Key_Space);
    EXPECT_EQ(console().state().dmxLevels[4], 0);
}

TEST_F(FaderWindowTest, KeyboardMovesAFader)
{
    QSlider* s = main().slider(0);
    QTest::keyClick(s, Qt::Key_End); // full
    EXPECT_EQ(main().levelBox(0)->text(), "100");
    QTest::keyClick(s, Qt::Key_Down);
    EXPECT_EQ(main().levelBox(0)->text(), "99");
    QTest::keyClick(s, Qt::Key_Up);
    EXPECT_EQ(main().levelBox(0)->text(), "100");
    QTest::keyClick(s, Qt::Key_PageDown);
    EXPECT_EQ(main().levelBox(0)->text(), "90");
    QTest::keyClick(s, Qt::Key_Home); // zero
    EXPECT_EQ(main().levelBox(0)->text(), "0");
    EXPECT_EQ(console().state().dmxLevels[0], 0);
}

TEST_F(FaderWindowTest, TabReachesFadersOutsideTheWindow)
{
    setWidthTwips(6000);
    main().show();
    main().activateWindow();
    main().slider(11)->setFocus();
    EXPECT_EQ(main().column(12), nullptr); // past the window's right edge: not made yet
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); // bump 12
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); // label 13, scrolled into view
    EXPECT_EQ(QApplication::focusWidget(), main().labelBox(12));
    EXPECT_TRUE(main().column(12)->isVisible());
    EXPECT_EQ(main().scrollBar()->value(), 2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), main().bumpButton(11));
    // From the last Scene A strip on to the first Scene B strip (its label is not editable).
    main().showColumn(15);
    main().slider(15)->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), main().slider(16));
    EXPECT_TRUE(main().column(0)->isVisible());
    EXPECT_EQ(main().scrollBar()->value(), 0);
}

TEST_F(FaderWindowTest, ALabelBoxEnteredByKeyboardSelectsItsTextSoTypingReplacesIt)
{
    setWidthTwips(6000);
    main().show();
    main().activateWindow();
    main().bumpButton(0)->setFocus();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); // label 2, showing "2"
    ASSERT_EQ(QApplication::focusWidget(), main().labelBox(1));
    EXPECT_EQ(main().labelBox(1)->textCursor().selectedText(), "2");
    QTest::keyClicks(main().labelBox(1), "Front wash");
    EXPECT_EQ(main().labelBox(1)->text(), "Front wash");
    EXPECT_EQ(console().state().chanLabel[1], "Front wash");
}

TEST_F(FaderWindowTest, MenusAndShortcuts)
{
    const struct {
        const char* name;
        const char* text;
        const char* key;
    } table[] = {{"mnuCommandLine", "&Command Line", "F7"}, {"mnuRunConsole", "&Run Console", "F3"},
                 {"mnuCuelist", "&Cuelist", "F4"},          {"mnuOutput", "&Output", "F5"},
                 {"mnuSubmasters", "Submasters", "F6"},     {"mnuArrange", "&Arrange All Windows", "F2"},
                 {"mnuSoftPatch", "Soft &Patch", "F9"},     {"mnuChannels", "&Number of Channels", ""},
                 {"mnuOpenShow", "&Open Show", ""},         {"mnuSaveShow", "&Save Show", ""},
                 {"mnuDeleteCue", "&Delete", ""},           {"mnuDevice", "&Device", ""},
                 {"mnuSetShowName", "Name of Show", ""},    {"mnuMidi", "MIDI", ""},
                 {"mnuHelpContents", "&Help", ""},          {"mnuAbout", "&About", ""}};
    for (const auto& row : table) {
        QAction* a = main().action(row.name);
        ASSERT_NE(a, nullptr) << row.name;
        EXPECT_EQ(a->text(), row.text);
        EXPECT_EQ(a->shortcut().toString(), row.key) << row.name;
    }

    QAction* dmx = main().action("mnuShowDmxLevels");
    dmx->trigger();
    EXPECT_TRUE(dmx->isChecked());
    EXPECT_TRUE(console().showDmxLevels());
    EXPECT_TRUE(fx.dialogs.messages().isEmpty());
    dmx->trigger();
    EXPECT_FALSE(dmx->isChecked());
    EXPECT_TRUE(main().action("mnuMidi")->isVisible());

    // F5 brings the output monitor back after the operator closed it.
    fx.desk->outputMonitor()->close();
    main().action("mnuOutput")->trigger();
    EXPECT_TRUE(fx.desk->outputMonitor()->isVisible());
}

TEST_F(FaderWindowTest, HelpAndAbout)
{
    fx.help.available = false;
    main().action("mnuHelpContents")->trigger();
    EXPECT_EQ(fx.help.asked, QStringList{"contents"});
    EXPECT_EQ(fx.dialogs.messages(), QStringList{"Could not open Lumivardenix.chm help file"});

    main().action("mnuAbout")->trigger();
    QWidget* about = QApplication::topLevelWidgets().isEmpty() ? nullptr : main().findChild<QWidget*>("frmAbout");
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->windowTitle(), "About Lumivardenix");
    EXPECT_EQ(about->findChild<QLabel*>("lblVersion")->text(), "Version 1.6.3");
    // The description names the interface in use and where it sits.
    EXPECT_EQ(about->findChild<QLabel*>("lblDescription")->text(), "DMX interface: none chosen (Settings > Device)");
    about->close();
    console().state().deviceType = "DMXUSBpro";
    console().state().portNumber = 2;
    main().action("mnuAbout")->trigger();
    EXPECT_EQ(about->findChild<QLabel*>("lblDescription")->text(),
              "DMX interface: Enttec DMX USB Pro on serial port 2 (/dev/ttyUSB1)");
    about->findChild<QPushButton*>("cmdSysInfo")->click();
    EXPECT_EQ(fx.dialogs.messages().size(), 2); // what the machine runs, or that it cannot tell
}

TEST_F(FaderWindowTest, ArrangeAllWindows)
{
    main().action("mnuArrange")->trigger();
    const LayoutInput in = fx.desk->layoutInput();
    const auto expected = arrangeWindows(in);
    for (const auto& [w, outer] : expected) {
        QWidget* widget = fx.desk->window(w);
        ASSERT_NE(widget, nullptr);
        EXPECT_TRUE(widget->isVisible());
        // The window stands where the layout put it (a window with a smallest size may be
        // larger, never off the screen).
        EXPECT_EQ(widget->geometry().topLeft(), clientOf(outer, in.frame).topLeft()) << static_cast<int>(w);
        EXPECT_TRUE(in.screen.contains(widget->frameGeometry())) << static_cast<int>(w);
    }
    // The fader window shows both rows whole and is as wide as the layout gave it.
    EXPECT_GE(main().height(), in.minMain.height());
}

TEST_F(FaderWindowTest, ClosingTheFaderWindowShutsTheConsoleDown)
{
    QSignalSpy finished(fx.desk.get(), &Desk::finished);
    console().state().deviceType = "OpenDMXUSB";
    main().close();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(fx.stored("DeviceType"), "OpenDMXUSB");
    EXPECT_EQ(fx.help.asked.last(), "closeAll");
}

TEST_F(FaderWindowTest, NumberOfChannelsRebuildsTheWindows)
{
    fx.dialogs.answer("24");
    main().action("mnuChannels")->trigger();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_NE(fx.desk->mainWindow(), nullptr);
    // The show changed with the channel count: the caption carries the mark of unsaved changes.
    EXPECT_TRUE(QTest::qWaitFor([this] { return main().windowTitle() == "Lumivardenix  24 faders *"; }, 5000))
        << main().windowTitle().toStdString();
    main().showColumn(23);
    EXPECT_NE(main().findChild<QSlider*>("SliderChan_47"), nullptr);
    EXPECT_EQ(fx.desk->outputMonitor()->bars(), 24);
    EXPECT_EQ(fx.desk->outputMonitor()->width(), twipsToPixelsX(240 * 24 + 240)); // laid out anew
    EXPECT_EQ(fx.stored("numChannels"), "24");
    main().slider(23)->setValue(100);
    EXPECT_EQ(fx.desk->outputMonitor()->bar(23)->value(), 255);
}

} // namespace

namespace {

// A desk of 512 faders makes the strips it shows; the others come when they come into view
// and then show exactly what the console holds for them.
TEST(FaderWindowLarge, StripsAreMadeWhenTheyComeIntoView)
{
    DeskFixture many(512);
    frmMain& m = *many.desk->mainWindow();
    Console& c = many.desk->console();
    EXPECT_LT(m.columnsMade(), 64);
    EXPECT_EQ(m.column(400), nullptr);
    EXPECT_EQ(m.findChild<QSlider*>("SliderChan_400"), nullptr);

    c.setChannelLabel(400, "Cyc blue");
    c.setSlider(400, 25);       // Scene A fader 401 at 75 %
    c.setSlider(512 + 400, 60); // Scene B fader 401 at 40 %
    m.showColumn(400);
    ASSERT_NE(m.column(400), nullptr);
    EXPECT_TRUE(m.column(400)->isVisible());
    EXPECT_EQ(m.findChild<QSlider*>("SliderChan_400"), m.slider(400));
    EXPECT_EQ(m.findChild<QSlider*>("SliderChan_912"), m.slider(512 + 400));
    EXPECT_EQ(m.slider(400)->value(), 75);
    EXPECT_EQ(m.levelBox(400)->text(), "75");
    EXPECT_EQ(m.levelBox(512 + 400)->text(), "40");
    EXPECT_EQ(m.labelBox(400)->text(), "Cyc blue");
    EXPECT_EQ(m.labelBox(512 + 400)->text(), "401");
    EXPECT_EQ(m.slider(400)->accessibleName(), "Scene A fader 401, Cyc blue");
    EXPECT_EQ(m.slider(512 + 400)->accessibleName(), "Scene B fader 401, Cyc blue");
    EXPECT_EQ(m.bumpButton(400)->accessibleName(), "Scene A bump 401");
    EXPECT_EQ(m.levelBox(400)->palette().color(QPalette::Base), QColor::fromRgb(c.state().levelBoxColour[400]));
    EXPECT_EQ(m.levelBox(512 + 400)->palette().color(QPalette::Base),
              QColor::fromRgb(c.state().levelBoxColour[512 + 400]));
    // A strip once made follows the console and drives it like the others.
    c.setSlider(400, 90);
    EXPECT_EQ(m.levelBox(400)->text(), "10");
    m.slider(512 + 400)->setValue(100);
    EXPECT_EQ(c.slider(512 + 400), 0);
    c.setChannelLabel(400, "Cyc");
    EXPECT_EQ(m.labelBox(400)->text(), "Cyc");
    m.labelBox(400)->moveCursor(QTextCursor::End);
    QTest::keyClicks(m.labelBox(400), " left");
    EXPECT_EQ(c.state().chanLabel[400], "Cyc left");
    // Scrolled away it is hidden, not thrown away.
    m.showColumn(0);
    ASSERT_NE(m.column(400), nullptr);
    EXPECT_FALSE(m.column(400)->isVisible());
}

TEST(FaderWindowLarge, TheKeyboardReachesEveryFader)
{
    DeskFixture many(512);
    frmMain& m = *many.desk->mainWindow();
    m.show();
    m.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m));
    // From the last Scene A strip on to the first Scene B strip, which is made if need be.
    m.showColumn(511);
    m.bumpButton(511)->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), m.slider(512));
    EXPECT_EQ(m.scrollBar()->value(), 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), m.bumpButton(511));
    EXPECT_TRUE(m.column(511)->isVisible());
    // Along a row into columns never shown before.
    m.showColumn(0);
    const int before = m.columnsMade();
    m.bumpButton(512)->setFocus(); // Scene B bump 1
    for (int i = 0; i < 3 * 40; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); // slider and bump per fader
    EXPECT_EQ(QApplication::focusWidget(), m.bumpButton(512 + 60));
    EXPECT_TRUE(m.column(60)->isVisible());
    EXPECT_GE(m.columnsMade(), before);
    // After the very last strip comes the first one again, and back.
    m.showColumn(511);
    m.bumpButton(2 * 512 - 1)->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), m.labelBox(0));
    EXPECT_EQ(m.scrollBar()->value(), 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), m.bumpButton(2 * 512 - 1));
    EXPECT_TRUE(m.column(511)->isVisible());
}

TEST(OutputMonitorWidth, OneBarPerFaderAndNoWiderThanTheScreen)
{
    {
        DeskFixture one(1);
        OutputMonitor* m = one.desk->outputMonitor();
        EXPECT_EQ(m->bars(), 1);
        EXPECT_EQ(m->width(), twipsToPixelsX(480));
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    DeskFixture many(512);
    OutputMonitor* m = many.desk->outputMonitor();
    EXPECT_EQ(m->bars(), 512);
    EXPECT_LE(m->width(), QGuiApplication::primaryScreen()->availableGeometry().width() + 1);
    // The further bars lie beyond the right edge: they are made when they come into view.
    EXPECT_EQ(m->bar(511), nullptr);
    EXPECT_LT(m->barsMade(), 512);
    EXPECT_TRUE(m->bar(0)->isVisible());
    // Bars are brought up to date when they come into view.
    many.desk->console().setSlider(511, 0);
    m->resize(twipsToPixelsX(240 * 512 + 240), m->height());
    ASSERT_NE(m->bar(511), nullptr);
    EXPECT_GT(m->bar(511)->mapTo(m, QPoint(0, 0)).x(), twipsToPixelsX(240 * 511)); // where its place is
    EXPECT_TRUE(m->bar(511)->isVisible());
    EXPECT_EQ(m->bar(511)->value(), 255);
    EXPECT_EQ(m->levelLabel(511)->text(), "100");
}

} // namespace
