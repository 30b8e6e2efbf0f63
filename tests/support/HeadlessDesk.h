#pragma once
// A desk without windows: the console laid out for a number of channels with the 1:1
// patch, the run console's texts, the cue list and the playback on a manual clock, with
// scripted dialogs. Tests of the logic build on it.

#include "platform/Clock.h"
#include "platform/ScriptedDialogs.h"
#include "show/CueStore.h"
#include "state/Console.h"
#include "state/Playback.h"
#include "state/RunTexts.h"

#include <memory>

namespace lumi {

struct HeadlessDesk {
    explicit HeadlessDesk(int channels)
    {
        console.state().numChannels = static_cast<int16_t>(channels);
        console.resetDesk();
        for (int k = 1; k <= kDmxSlots; ++k)
            console.state().softPatch[k - 1] = static_cast<int16_t>(k);
        cues = std::make_unique<CueStore>(console, texts, dialogs);
        play = std::make_unique<Playback>(console, *cues, texts, dialogs, clock);
    }
    ConsoleState& state() { return console.state(); }

    Console console;
    RunTexts texts;
    ScriptedDialogs dialogs;
    ManualClock clock;
    std::unique_ptr<CueStore> cues;
    std::unique_ptr<Playback> play;
};

} // namespace lumi
