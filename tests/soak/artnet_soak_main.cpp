// The Art-Net soak as a tool: lumi_artnet_soak [seconds [read bound]] (120 s and
// the console's own bound unless given). Prints what it
// measured; exit code 0 when every poll was answered and olad kept receiving unicast, 2 when
// it could not run here.

#include "ArtNetSoak.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 120;
    const int readBound = argc > 2 ? std::atoi(argv[2]) : 0;
    const lumi::soak::Report r = lumi::soak::runArtNetSoak(seconds, readBound);
    std::printf("%s\n", r.text().toUtf8().constData());
    if (!r.skipped.isEmpty() || !r.failed.isEmpty())
        return 2;
    return r.passed() ? 0 : 1;
}
