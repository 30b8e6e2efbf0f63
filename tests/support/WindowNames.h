#pragma once
// The console's windows by the names an operator uses, for test messages.
#include "state/DeskWindows.h"

namespace lumi {

inline const char* windowName(Window w)
{
    switch (w) {
    case Window::Main: return "fader window";
    case Window::Run: return "run console";
    case Window::CueList: return "cue list";
    case Window::Output: return "output monitor";
    case Window::Command: return "command line";
    case Window::Submasters: return "submasters";
    case Window::Patch: return "soft patch";
    }
    return "?";
}

} // namespace lumi
