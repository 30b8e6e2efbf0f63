#include "state/WindowLayout.h"

#include <algorithm>

namespace lumi {

namespace {

QSize outer(const QSize& client, const QMargins& f)
{
    return {client.width() + f.left() + f.right(), client.height() + f.top() + f.bottom()};
}

// Moves r up (and left) just enough to end inside the screen, never past its top-left.
QRect keepOn(QRect r, const QRect& screen)
{
    if (r.right() > screen.right())
        r.moveRight(screen.right());
    if (r.bottom() > screen.bottom())
        r.moveBottom(screen.bottom());
    if (r.left() < screen.left())
        r.moveLeft(screen.left());
    if (r.top() < screen.top())
        r.moveTop(screen.top());
    r.setWidth(std::min(r.width(), screen.width()));
    r.setHeight(std::min(r.height(), screen.height()));
    return r;
}

} // namespace

bool compactRunConsole(const LayoutInput& in)
{
    return !in.runCompact.isEmpty()
           && outer(in.run, in.frame).height() + outer(in.command, in.frame).height() > in.screen.height();
}

std::map<Window, QRect> arrangeWindows(const LayoutInput& in)
{
    const QRect& s = in.screen;
    const QMargins& f = in.frame;
    const QSize run = outer(compactRunConsole(in) ? in.runCompact : in.run, f);
    const QSize command = outer(in.command, f);
    const QSize main = outer(in.main, f);
    const QSize minMain = outer(in.minMain, f);
    const QSize output = outer(in.output, f);
    const QSize subs = outer(in.submasters, f);
    const QSize minSubs = outer(in.minSubmasters, f);
    const QSize minCue = outer(in.minCueList, f);

    std::map<Window, QRect> r;

    // Left column: the run console, the command line below it.
    const int leftWidth = std::max(run.width(), command.width());
    r[Window::Run] = QRect(s.topLeft(), run);
    r[Window::Command] = QRect(QPoint(s.left(), s.top() + run.height()), command);

    // Middle column: the fader window as wide as its strips (leaving the cue list its
    // narrowest), at least its full height; the output monitor below it, as wide.
    // On a screen too narrow even for that, the fader window gives way (it scrolls its
    // strips) so that the cue list keeps its narrowest width uncovered.
    const int middleWidth = std::max(std::min(minMain.width(), s.width() - leftWidth - minCue.width()),
                                     std::min(main.width(), s.width() - leftWidth - minCue.width()));
    const int mainHeight = std::max(minMain.height(), std::min(main.height(), s.height() - output.height()));
    r[Window::Main] = QRect(s.left() + leftWidth, s.top(), middleWidth, mainHeight);
    r[Window::Output] = QRect(s.left() + leftWidth, s.top() + mainHeight, middleWidth, output.height());


    // Right column: the cue list to the screen's edge, the submasters window below it.
    const int rightLeft = s.left() + leftWidth + middleWidth;
    const int rightWidth = s.right() + 1 - rightLeft;
    const int subsWidth = std::max(minSubs.width(), std::min(subs.width(), rightWidth));
    const int cueHeight = s.height() - subs.height();
    if (rightWidth >= minCue.width() && cueHeight >= minCue.height()) {
        r[Window::CueList] = QRect(rightLeft, s.top(), rightWidth, cueHeight);
        r[Window::Submasters] = QRect(rightLeft, s.top() + cueHeight, std::min(subsWidth, rightWidth), subs.height());
    } else {
        // No room under the cue list: the submasters window goes to the bottom of the middle
        // column, over the output monitor.
        const int cueLeft = rightLeft;
        const int subsLeft = s.left() + leftWidth;
        r[Window::CueList] = QRect(cueLeft, s.top(), s.right() + 1 - cueLeft, s.height());
        r[Window::Submasters] = QRect(subsLeft, s.bottom() + 1 - subs.height(),
                                      std::max(minSubs.width(), std::min(subsWidth, cueLeft - subsLeft)), subs.height());
    }

    // A screen too low for the command line under the run console even in its compact form
    // (a laptop's 768 lines less a desktop panel): it goes to the bottom right corner, over
    // the submasters window, or where that has no room, to the bottom of the middle column,
    // over the output monitor.
    if (run.height() + command.height() > s.height()) {
        const QRect subsRect = r[Window::Submasters];
        const QRect corner(QPoint(s.right() + 1 - command.width(), s.bottom() + 1 - command.height()), command);
        if (subsRect.contains(QRect(corner.left(), corner.top(), corner.width(), 1)) && corner.left() >= rightLeft)
            r[Window::Command] = corner;
        else
            r[Window::Command] = QRect(QPoint(s.left() + leftWidth, s.bottom() + 1 - command.height()), command);
    }

    for (auto& [w, rect] : r)
        rect = keepOn(rect, s);
    return r;
}

} // namespace lumi
