// Soak run of the DMX USB Pro link: a 512-fader console on a pseudo-terminal stand-in of the
// widget, with fades, cue loads, fader moves and a widget that stops reading now and then,
// for the given number of seconds (600 unless told). Prints the running numbers every 10 s
// and a summary; exits 0 when the widget got no broken message, no reconnect, and only
// frames carrying the levels of a mix the console made.
//
//   lumi_pro_soak [seconds] [--no-stalls]

#include "devices/ProSoak.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstring>

using namespace lumi::test;

namespace {

void print(const char* what, const ProSoakResult& r)
{
    std::printf("%s %7.1f s: mixes %llu, frames written %llu, received %llu (%.1f/s), foreign %llu, "
                "broken %d, reconnects %llu, other %llu, Go %d, cue loads %d, fader moves %d, stalls %d\n",
                what, r.seconds, static_cast<unsigned long long>(r.mixes),
                static_cast<unsigned long long>(r.framesWritten), static_cast<unsigned long long>(r.framesReceived),
                r.seconds > 0 ? static_cast<double>(r.framesReceived) / r.seconds : 0.0,
                static_cast<unsigned long long>(r.foreignFrames), r.brokenMessages,
                static_cast<unsigned long long>(r.reconnects), static_cast<unsigned long long>(r.otherMessages), r.gos,
                r.cueLoads, r.faderMoves, r.stalls);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int seconds = 600;
    bool stalls = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-stalls") == 0)
            stalls = false;
        else
            seconds = std::max(1, std::atoi(argv[i]));
    }
    ProSoak soak(stalls);
    if (!soak.ok()) {
        std::fprintf(stderr, "no pseudo-terminal for the widget stand-in\n");
        return 2;
    }
    const ProSoakResult r = soak.run(seconds, [](const ProSoakResult& now) { print("   ", now); });
    print("end", r);
    std::printf("ends on the current levels: %s\nresult: %s\n", r.endsOnTheCurrentLevels ? "yes" : "no",
                r.clean() ? "clean" : "FAULTS");
    return r.clean() ? 0 : 1;
}
