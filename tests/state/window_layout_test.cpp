// Arrange All Windows, computed without windows, on a screen smaller than any the console is
// made for. (The real windows on laptop and desktop screens: tests/windows/arrange_windows_test.)
#include "state/WindowLayout.h"
#include "support/WindowNames.h"

#include <gtest/gtest.h>

using namespace lumi;

namespace {

// Client sizes like those of the console's windows at 96 dpi.
LayoutInput consoleAt(QSize screen, QMargins frame, int faders)
{
    LayoutInput in;
    in.screen = QRect(QPoint(0, 0), screen);
    in.frame = frame;
    in.run = {243, 456};
    in.runCompact = {243, 386};
    in.command = {258, 303};
    in.minMain = {258, 490};
    in.main = {std::max(258, (520 * faders + 150) / 15), 490};
    in.output = {240 * (faders + 1) / 15, 187};
    in.submasters = {703, 413};
    in.minSubmasters = {200, 413};
    return in;
}

} // namespace

TEST(ArrangeAllWindowsSmall, AScreenTooSmallKeepsEveryWindowOnItAndTheCueListAndRunConsoleUncovered)
{
    const LayoutInput in = consoleAt({1024, 600}, {4, 30, 4, 4}, 16);
    const auto placed = arrangeWindows(in);
    for (const auto& [w, r] : placed)
        EXPECT_TRUE(in.screen.contains(r)) << windowName(w);
    for (Window kept : {Window::CueList, Window::Run})
        for (const auto& [w, r] : placed)
            if (w != kept)
                EXPECT_FALSE(r.intersects(placed.at(kept))) << windowName(w) << " covers " << windowName(kept);
}
