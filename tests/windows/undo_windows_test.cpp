// Ctrl+Z and Ctrl+Shift+Z on real windows offscreen: one history for the whole desk, so the
// keys in any window take back the newest edit wherever it was made; a text box keeps the
// keys for its own typing.
#include "support/DeskFixture.h"
#include "support/OperatorKeys.h"
#include "windows/frmMain.h"
#include "windows/frmPatch.h"
#include "windows/frmSubmasters.h"
#include "windows/SubFader.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QLineEdit>
#include <QSlider>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

using namespace lumi;

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

class UndoWindowsTest : public ::testing::Test {
protected:
    frmMain& main() { return *fx.desk->mainWindow(); }
    ConsoleState& state() { return fx.desk->console().state(); }
    static void key(QWidget* w, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { operatorKey(w, k, m); }
    static void undo(QWidget* w) { key(w, Qt::Key_Z, Qt::ControlModifier); }
    static void redo(QWidget* w) { key(w, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }
    frmPatch* patchWindow()
    {
        main().action("mnuSoftPatch")->trigger();
        return qobject_cast<frmPatch*>(fx.desk->window(Window::Patch));
    }
    DeskFixture fx{4};
};

} // namespace

TEST_F(UndoWindowsTest, ALabelTypedInTheFaderWindowMarksTheShowAndComesBack)
{
    main().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main()));
    const QString title = main().windowTitle();
    ASSERT_FALSE(title.endsWith(" *"));
    ChanLabelBox* box = main().labelBox(1);
    box->setFocus(Qt::TabFocusReason); // by keyboard: the label is selected, typing replaces it
    for (Qt::Key k : {Qt::Key_W, Qt::Key_A, Qt::Key_S, Qt::Key_H})
        key(box, k);
    ASSERT_EQ(state().chanLabel[1].toLower(), "wash");
    EXPECT_EQ(state().showModified, kTrue);
    EXPECT_TRUE(QTest::qWaitFor([&] { return main().windowTitle() == title + " *"; }, 5000));

    // On a fader the keys are the desk's: the whole label comes back in one step.
    const auto out = state().dmxLevels;
    QSlider* fader = main().slider(0);
    fader->setFocus();
    undo(fader);
    EXPECT_EQ(state().chanLabel[1], "2");
    EXPECT_EQ(box->toPlainText(), "2");
    redo(fader);
    EXPECT_EQ(state().chanLabel[1].toLower(), "wash");
    EXPECT_EQ(state().sliderChan[0], 100); // the fader with the focus did not move
    EXPECT_EQ(state().dmxLevels, out);
    // In the label box Ctrl+Z belongs to the box: the desk's history stays as it was.
    box->setFocus(Qt::MouseFocusReason);
    key(box, Qt::Key_End, Qt::ControlModifier);
    key(box, Qt::Key_X);
    ASSERT_TRUE(state().chanLabel[1].endsWith("x"));
    const int steps = fx.desk->console().history().undoCount();
    undo(box);
    EXPECT_EQ(state().chanLabel[1].toLower(), "wash");
    EXPECT_EQ(fx.desk->console().history().undoCount(), steps);
    EXPECT_FALSE(fx.desk->console().history().canRedo());
    // The quit asks about the label; Cancel keeps the desk running.
    fx.dialogs.clear();
    fx.dialogs.answer("Cancel");
    EXPECT_FALSE(fx.desk->shutDown());
    EXPECT_EQ(fx.dialogs.messages(), QStringList{"Save changes first?"});
}

TEST_F(UndoWindowsTest, EditsOfEveryWindowComeBackFromAnyWindowNewestFirst)
{
    fx.desk->showWindow(Window::Submasters);
    auto* subs = qobject_cast<frmSubmasters*>(fx.desk->window(Window::Submasters));
    ASSERT_NE(subs, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(subs));
    // A cue recorded, a label typed, a submaster renamed by a right click on its label.
    fx.desk->cues().recordCue("A", "5", "", "");
    fx.desk->console().editChannelLabel(0, "Wash");
    fx.dialogs.answer("Band");
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(2, 2), subs->strip(0).lblSub->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(subs->strip(0).lblSub, &rightClick);
    ASSERT_EQ(state().submasters[0].label, "Band");
    ASSERT_EQ(subs->strip(0).lblSub->text(), "Band");

    // From the submasters window, the fader window and the run console, newest first.
    undo(subs->strip(0).scroller);
    EXPECT_EQ(state().submasters[0].label, "Sub 1");
    EXPECT_EQ(subs->strip(0).lblSub->text(), "Sub 1");
    main().show();
    undo(main().slider(0));
    EXPECT_EQ(state().chanLabel[0], "1");
    QWidget* run = fx.desk->window(Window::Run);
    fx.desk->showWindow(Window::Run);
    undo(run);
    EXPECT_EQ(fx.desk->cues().table().rowOf("5"), -1);
    redo(run);
    redo(run);
    redo(subs->strip(0).scroller);
    EXPECT_NE(fx.desk->cues().table().rowOf("5"), -1);
    EXPECT_EQ(state().chanLabel[0], "Wash");
    EXPECT_EQ(subs->strip(0).lblSub->text(), "Band");
}

TEST_F(UndoWindowsTest, ThePatchBoxUndoesItsTypingThenTheDesksEdits)
{
    frmPatch* w = patchWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    const QModelIndex row5 = w->grid()->model()->index(4, 1);
    w->grid()->scrollTo(row5);
    QTest::mouseClick(w->grid()->viewport(), Qt::LeftButton, {}, w->grid()->visualRect(row5).center());
    QLineEdit* box = w->txtSelected();
    ASSERT_EQ(box->text(), "5");
    key(box, Qt::Key_1);
    key(box, Qt::Key_2);
    ASSERT_EQ(state().softPatch[4], 12);
    key(box, Qt::Key_Return); // on to row 6: the box holds its text, nothing of its own to undo
    ASSERT_EQ(fx.desk->softPatch().table().currentRow(), 6);
    const auto out = state().dmxLevels;

    undo(box);
    EXPECT_EQ(state().softPatch[4], 5);
    EXPECT_EQ(fx.desk->softPatch().table().cell(5, 1), "5");
    EXPECT_EQ(box->text(), "6"); // the box stays on row 6
    EXPECT_EQ(state().dmxLevels, out);
    redo(box);
    EXPECT_EQ(state().softPatch[4], 12);
    // Typing in the box: Ctrl+Z takes back the typing, the box's own.
    key(box, Qt::Key_3);
    ASSERT_EQ(state().softPatch[5], 3);
    undo(box);
    EXPECT_EQ(box->text(), "6");
    EXPECT_EQ(state().softPatch[5], 6);
    EXPECT_EQ(state().softPatch[4], 12);
}
