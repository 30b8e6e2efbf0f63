#pragma once
// Arrange All Windows (F2) and the first start's places: where each window goes on a screen
// of a given size, in pixels, as outer (frame) rectangles. Nothing here needs a widget: the
// desk measures its windows, asks for the layout and places them.
//
// The layout, left to right:
//   run console, with the command line below it (on a screen too low for both one above the
//   other, the run console takes its compact form);
//   the fader window, with the output monitor below it;
//   the cue list, with the submasters window below it, to the screen's right edge.
// No window covers another, but on a screen too low for the fader window and the output
// monitor one above the other the output monitor stays behind the fader window. On a screen
// smaller still, the command line and the submasters window give way (they may cover the
// output monitor), and the cue list, the run console and the fader window's strips stay
// uncovered; every window stays on the screen.

#include "state/DeskWindows.h"

#include <QMargins>
#include <QRect>
#include <QSize>
#include <map>

namespace lumi {

struct LayoutInput {
    QRect screen;      // the screen's available area
    QMargins frame;    // the window manager's frame around a client area
    // Client sizes the windows want. Run console and command line have fixed sizes; the
    // fader window wants room for all its strips and at least minMain's height; the output
    // monitor wants its bars' width; the submasters window its full design height.
    QSize run, command, main, minMain, output, submasters, minSubmasters;
    QSize runCompact; // the run console's compact form (empty: it has none)
    QSize minCueList{300, 240};
};

// Whether the run console takes its compact form on this screen: when the run console and
// the command line do not fit one above the other in its full form.
bool compactRunConsole(const LayoutInput& in);

// Outer (frame) rectangles of the six windows; the run console's is that of its compact form
// when compactRunConsole says so.
std::map<Window, QRect> arrangeWindows(const LayoutInput& in);

// The client rectangle inside an outer one, and back.
inline QRect clientOf(const QRect& outer, const QMargins& frame) { return outer.marginsRemoved(frame); }
inline QRect outerOf(const QRect& client, const QMargins& frame) { return client.marginsAdded(frame); }

} // namespace lumi
