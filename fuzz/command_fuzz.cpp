// Anything typed or pasted into the command line: lex, parse and apply it on a desk of 512
// channels with a cue list, then check that every fader, the grand master and every
// submaster stayed in its travel.
#include "platform/Clock.h"
#include "platform/ScriptedDialogs.h"
#include "show/CueStore.h"
#include "state/CommandLine.h"
#include "state/Console.h"
#include "state/Playback.h"
#include "state/RunTexts.h"

#include <QCoreApplication>
#include <cstdlib>
#include <memory>

using namespace lumi;

namespace {

struct FuzzDesk {
    FuzzDesk()
    {
        console.state().numChannels = kMaxChannels;
        console.resetDesk();
        for (int k = 1; k <= kDmxSlots; ++k)
            console.state().softPatch[k - 1] = static_cast<int16_t>(k);
        cues = std::make_unique<CueStore>(console, texts, dialogs);
        play = std::make_unique<Playback>(console, *cues, texts, dialogs, clock);
        cmd = std::make_unique<CommandLine>(console, *cues, texts, *play);
    }
    Console console;
    RunTexts texts;
    ScriptedDialogs dialogs;
    ManualClock clock;
    std::unique_ptr<CueStore> cues;
    std::unique_ptr<Playback> play;
    std::unique_ptr<CommandLine> cmd;
};

FuzzDesk& desk()
{
    static int argc = 1;
    static char name[] = "command_fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static FuzzDesk d;
    return d;
}

void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzDesk& d = desk();
    // What the console's event loop does between two commands: posted events are handled.
    QCoreApplication::sendPostedEvents();
    // A fresh desk for every input: cue list, faders, crossfader side, scene mode.
    d.play->timer().stop();
    d.console.state().fadeState = 0;
    d.cues->labelGrid();
    d.console.resetDesk();
    d.console.setCrossfader(size % 2 ? 255 : 0);
    d.console.setGrandMaster(0);
    d.cmd->setLiveMode(true);
    d.dialogs.clear();

    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // Every line is one command, as if Enter ended each.
    for (const QString& line : text.split(QLatin1Char('\n')))
        d.cmd->enter(line);

    const ConsoleState& s = d.console.state();
    for (int16_t p : s.sliderChan)
        check(p >= 0 && p <= 100);
    check(s.grandMaster >= 0 && s.grandMaster <= 255);
    for (int j = 0; j < kSubmasterSlots; ++j)
        check(s.submasters[j].level >= 0 && s.submasters[j].level <= 255);
    for (int v : d.cmd->selection())
        check(v >= 0 && v <= 32767);
    check(d.dialogs.asked().empty()); // the command line never stops the operator with a box
    return 0;
}
