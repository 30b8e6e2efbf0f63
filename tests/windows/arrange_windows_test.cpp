// Arrange All Windows (F2) with the real windows on screens of a laptop and a desktop: every
// window stands whole on the screen, and nothing covers the cue list, the run console or the
// live faders (both scene rows of the strips in view, with their bump buttons).
//
// Each case runs the desk in a child process of this test program on an X server of its own
// (Xvfb) with a screen of that size. No window manager frames the windows there, so the
// frame the desk allows for (a usual title bar) counts as part of each window.
#include "support/DeskFixture.h"
#include "support/WindowNames.h"
#include "windows/frmMain.h"
#include "windows/frmRun.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <gtest/gtest.h>

using namespace lumi;

namespace {

QRect onScreen(QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

struct Screen {
    int width, height;
    double scale; // QT_SCALE_FACTOR
    int faders;
};

void PrintTo(const Screen& s, std::ostream* os)
{
    *os << s.width << "x" << s.height << " scale " << s.scale << ", " << s.faders << " faders";
}

std::string caseName(const ::testing::TestParamInfo<Screen>& info)
{
    const Screen& s = info.param;
    return std::to_string(s.width) + "x" + std::to_string(s.height) + (s.scale != 1 ? "_scale2" : "") + "_"
           + std::to_string(s.faders) + "faders";
}

} // namespace

// Runs in the child process, on the screen its parent configured.
TEST(ArrangeAllWindowsChild, DISABLED_OnThisScreen)
{
    const int faders = qEnvironmentVariableIntValue("LUMI_LAYOUT_FADERS");
    ASSERT_GT(faders, 0);
    DeskFixture fx(faders);
    Desk& desk = *fx.desk;
    desk.mainWindow()->action("mnuArrange")->trigger();

    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QMargins frame = desk.layoutInput().frame;
    EXPECT_GE(frame.top(), 20) << "the desk allows for no title bar";
    EXPECT_EQ(QString("%1x%2").arg(screen.width()).arg(screen.height()), qEnvironmentVariable("LUMI_LAYOUT_SCREEN"));
    const Window all[] = {Window::Main, Window::Run, Window::CueList, Window::Output, Window::Command, Window::Submasters};
    std::map<Window, QRect> frames;
    for (Window w : all) {
        QWidget* widget = desk.window(w);
        ASSERT_NE(widget, nullptr) << windowName(w);
        ASSERT_TRUE(widget->isVisible()) << windowName(w);
        // The frame a window manager would draw around the window.
        frames[w] = widget->frameGeometry() == widget->geometry() ? widget->geometry().marginsAdded(frame)
                                                                 : widget->frameGeometry();
        EXPECT_TRUE(screen.contains(frames[w])) << windowName(w) << " runs off the screen " << screen.width() << "x"
                                                << screen.height() << ": " << frames[w].x() << "," << frames[w].y()
                                                << " " << frames[w].width() << "x" << frames[w].height();
    }

    // What no other window may cover.
    struct Kept {
        std::string what;
        Window owner;
        QRect area;
    };
    std::vector<Kept> kept{{"the cue list", Window::CueList, frames[Window::CueList]},
                           {"the run console", Window::Run, frames[Window::Run]}};
    frmMain& main = *desk.mainWindow();
    const QRect mainInside = onScreen(&main);
    int strips = 0;
    for (int k = 0; k < 2 * faders; ++k) {
        auto* bump = main.findChild<QPushButton*>(QString("cmdBump_%1").arg(k));
        if (!bump || !bump->isVisible())
            continue;
        const QRect column = onScreen(bump->parentWidget());
        if (!column.intersects(mainInside))
            continue; // scrolled out of view
        ++strips;
        // The strip's fader and bump button stand whole inside the fader window.
        const QRect button = onScreen(bump);
        EXPECT_TRUE(mainInside.contains(QRect(button.left(), button.top(), 1, button.height())))
            << "bump button " << k + 1 << " is cut off by the fader window's edge";
        kept.push_back({"the strips' bump button " + std::to_string(k + 1), Window::Main, button.intersected(mainInside)});
        kept.push_back({"the strip of fader slot " + std::to_string(k + 1), Window::Main, column.intersected(mainInside)});
    }
    EXPECT_GE(strips, 2 * std::min(faders, 8)) << "too few strips in view";

    for (const Kept& k : kept)
        for (Window w : all)
            if (w != k.owner)
                EXPECT_FALSE(frames[w].intersects(k.area)) << "the " << windowName(w) << " covers " << k.what;

    // The run console is whole in either form: its stage panel inside it.
    auto* run = static_cast<frmRun*>(desk.window(Window::Run));
    EXPECT_EQ(run->size(), frmRun::sizeFor(run->isCompact()));
    QWidget* stage = run->findChild<QWidget*>("stagePanel");
    ASSERT_NE(stage, nullptr);
    EXPECT_TRUE(run->rect().contains(stage->geometry()));
    // Every line of the stage panel has its room, also with the blackout banner shown.
    desk.console().setBlackout(true);
    stage->layout()->activate();
    for (const char* line : {"lblLiveTag", "lblLiveCue", "lblLiveTitle", "lblNextCue", "fadeProgress", "lblTimeLeft",
                             "lblNotice", "lblBlackoutBanner"}) {
        auto* w = stage->findChild<QWidget*>(line);
        ASSERT_NE(w, nullptr) << line;
        EXPECT_TRUE(stage->rect().contains(w->geometry())) << line << " is cut off";
        if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty() && std::string(line) != "lblLiveTitle"
                                                     && std::string(line) != "lblNextCue")
            EXPECT_GE(label->width(), label->sizeHint().width()) << line << " is clipped";
    }
    ASSERT_TRUE(desk.shutDown());
}

class ArrangeAllWindows : public ::testing::TestWithParam<Screen> {};

TEST_P(ArrangeAllWindows, EveryWindowWholeOnTheScreenAndNothingCoversTheStageControls)
{
    const Screen s = GetParam();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LUMI_LAYOUT_FADERS", QString::number(s.faders));
    env.insert("LUMI_LAYOUT_SCREEN", QString("%1x%2").arg(s.width / s.scale).arg(s.height / s.scale));
    env.remove("QT_SCALE_FACTOR");
    if (s.scale != 1)
        env.insert("QT_SCALE_FACTOR", QString::number(s.scale));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start("xvfb-run", {"-a", "-s", QString("-screen 0 %1x%2x24").arg(s.width).arg(s.height),
                             QCoreApplication::applicationFilePath(), "--gtest_also_run_disabled_tests",
                             "--gtest_filter=ArrangeAllWindowsChild.*", "-platform", "xcb"});
    ASSERT_TRUE(child.waitForStarted(20000)) << "xvfb-run (package xvfb) is needed";
    ASSERT_TRUE(child.waitForFinished(100000)) << "the child desk did not finish";
    const QString out = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Screens, ArrangeAllWindows,
                         ::testing::Values(Screen{1920, 1080, 1, 16}, Screen{1366, 768, 1, 16},
                                           Screen{1366, 736, 1, 16}, // less a desktop panel
                                           Screen{1920, 1080, 1, 512}, Screen{1366, 768, 1, 512},
                                           Screen{3840, 2160, 2, 16}),
                         caseName);
