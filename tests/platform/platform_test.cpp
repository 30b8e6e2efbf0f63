// The small platform layers: settings file, scripted dialogs, help windows, twips.
#include "platform/HelpViewer_ui.h"
#include "platform/QtDialogs_ui.h"
#include "platform/ScriptedDialogs.h"
#include "platform/SettingsStore.h"
#include "platform/Twips_ui.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <QScreen>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QPushButton>
#include <QTextBrowser>
#include <gtest/gtest.h>

using namespace lumi;

TEST(SettingsStore, KeepsTextsInARealIniFile)
{
    QTemporaryDir dir;
    {
        SettingsStore s(dir.path() + "/cfg");
        EXPECT_EQ(s.read("Lumivardenix", "Startup", "mainTop", "3630"), "3630"); // absent: the default
        s.write("Lumivardenix", "Startup", "mainTop", "1234.5");
        s.write("Lumivardenix", "Startup", "currentShow", "/shows/a, b=c.shw");
    }
    SettingsStore again(dir.path() + "/cfg");
    EXPECT_EQ(again.read("Lumivardenix", "Startup", "mainTop", "0"), "1234.5");
    EXPECT_EQ(again.read("Lumivardenix", "Startup", "currentShow", ""), "/shows/a, b=c.shw");
    EXPECT_EQ(again.read("Lumivardenix", "Other", "mainTop", "x"), "x");
    QFile ini(again.filePath("Lumivardenix"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ini.readAll().contains("[Startup]"));
}

TEST(ScriptedDialogs, AnswersInOrderAndRemembersTheQuestions)
{
    ScriptedDialogs d;
    d.answers({"Yes", "42"});
    EXPECT_EQ(d.message("Save changes first?", Buttons::YesNo, {}), Reply::Yes);
    EXPECT_EQ(d.input("Cue Number: ", "Load cue", "3"), "42");
    EXPECT_EQ(d.input("Cue Number: ", "Load cue", "3"), ""); // nothing scripted: Cancel
    EXPECT_EQ(d.message("Save changes first?", Buttons::YesNo, {}), Reply::No);
    ASSERT_EQ(d.asked().size(), 4u);
    EXPECT_EQ(d.asked()[1].title, "Load cue");
    EXPECT_EQ(d.asked()[1].defaultAnswer, "3");
}

TEST(HelpViewer, OpensBundledPagesOnlyAndClosesThemAll)
{
    QtHelpViewer help;
    EXPECT_TRUE(help.showContents());
    EXPECT_TRUE(help.showTopic("::/fader_window.htm"));
    EXPECT_EQ(help.openWindows(), 1);
    QWidget* window = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "HelpWindow" && w->isVisible())
            window = w;
    ASSERT_NE(window, nullptr);
    QTextBrowser* browser = help.browser();
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(browser->toPlainText().contains("Scene A"));

    // Back, Forward and Contents move through the pages seen.
    auto* back = window->findChild<QPushButton*>("cmdHelpBack");
    auto* forward = window->findChild<QPushButton*>("cmdHelpForward");
    auto* contents = window->findChild<QPushButton*>("cmdHelpContents");
    ASSERT_TRUE(back && forward && contents);
    EXPECT_TRUE(back->isEnabled());
    EXPECT_FALSE(forward->isEnabled());
    back->click();
    EXPECT_TRUE(browser->source().toString().endsWith("index.htm"));
    EXPECT_TRUE(forward->isEnabled());
    forward->click();
    EXPECT_TRUE(browser->source().toString().endsWith("fader_window.htm"));
    contents->click();
    EXPECT_TRUE(browser->source().toString().endsWith("index.htm"));
    EXPECT_TRUE(back->isEnabled());
    EXPECT_FALSE(help.showTopic("::/no_such_page.htm"));
    EXPECT_FALSE(help.showTopic("::/../../etc/passwd"));
    help.closeAll();
    EXPECT_EQ(help.openWindows(), 0);

    QtHelpViewer missing("/nonexistent/help");
    EXPECT_FALSE(missing.showContents());
}

TEST(Twips, RoundTripAtTheScreenResolution)
{
    const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchX();
    EXPECT_EQ(twipsToPixelsX(1440), static_cast<int>(dpi));
    EXPECT_NEAR(pixelsToTwipsX(twipsToPixelsX(6000)), 6000, 1440 / dpi);
}

TEST(HelpViewer, EveryWindowSoFarHasItsPageAndTheContentsLinkThemAll)
{
    QtHelpViewer help;
    QFile index(":/help/index.htm");
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    const QString contents = QString::fromUtf8(index.readAll());
    for (const char* page : {"fader_window.htm", "run_console.htm", "cuelist_window.htm", "output_monitor.htm",
                             "device_dialog.htm", "first_show.htm", "osc_control.htm", "midi_control.htm"}) {
        EXPECT_TRUE(contents.contains(QString("href=\"%1\"").arg(page))) << page;
        EXPECT_TRUE(help.showTopic(QString("::/") + page)) << page;
    }
    // Every link of every page leads to a page of the help.
    QDir folder(":/help");
    for (const QString& name : folder.entryList({"*.htm"})) {
        QFile f(folder.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        QRegularExpression link("href=\"([^\"#]+)");
        for (auto it = link.globalMatch(text); it.hasNext();) {
            const QString target = it.next().captured(1);
            EXPECT_TRUE(QFile::exists(":/help/" + target)) << name.toStdString() << " -> " << target.toStdString();
        }
    }
    // The first show walks through labels, recording, Go and saving.
    QFile first(":/help/first_show.htm");
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    const QString steps = QString::fromUtf8(first.readAll());
    for (const char* words : {"label", "Save", "Go", "Save Show"})
        EXPECT_TRUE(steps.contains(words)) << words;
    help.closeAll();
}

// The real Yes/No/Cancel box: Escape and the window's close button answer Cancel; the
// buttons answer for themselves.
TEST(QtDialogs, YesNoCancelAnswersCancelToEscapeAndTheCloseButton)
{
    const struct {
        const char* how;
        std::function<void(QMessageBox*)> act;
        Reply expected;
    } cases[] = {
        {"Escape", [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Escape); }, Reply::Cancel},
        {"close button", [](QMessageBox* b) { b->close(); }, Reply::Cancel},
        {"No", [](QMessageBox* b) { b->button(QMessageBox::No)->click(); }, Reply::No},
        {"Enter", [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Return); }, Reply::Yes},
    };
    QtDialogs dialogs;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        QString seen;
        int tries = 0;
        // Acts on the box once it is open; tries again while it is not (bounded).
        std::function<void()> poke = [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box) {
                seen = box->text();
                c.act(box);
            } else if (++tries < 500) {
                QTimer::singleShot(10, poke);
            }
        };
        QTimer::singleShot(0, poke);
        EXPECT_EQ(dialogs.message("Save changes first?", Buttons::YesNoCancel, {}), c.expected);
        EXPECT_EQ(seen, "Save changes first?");
    }
}
