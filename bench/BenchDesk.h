#pragma once
// A desk of 512 faders for the benchmarks: real windows on the offscreen platform, a
// private settings file, scripted dialogs and no help. Not started: call desk->start().

#include "platform/HelpViewer.h"
#include "platform/ScriptedDialogs.h"
#include "platform/SettingsStore.h"
#include "show/CueStore.h"
#include "state/Console.h"
#include "windows/Desk.h"

#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <unistd.h>

namespace lumi {

class NoHelpViewer : public HelpViewer {
public:
    bool showContents() override { return false; }
    bool showTopic(const QString&) override { return false; }
    void closeAll() override {}
};

// The resident set of this process in kB (0 where it cannot be read).
inline long residentKb()
{
    QFile f("/proc/self/statm");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

struct BenchDesk {
    explicit BenchDesk(int channels = 512) : settings(dir.path())
    {
        settings.write("Lumivardenix", "Startup", "numChannels", QString::number(channels));
        settings.write("Lumivardenix", "Startup", "currentShow", dir.path() + "/none.shw");
        desk = std::make_unique<Desk>(dialogs, settings, help);
    }
    QTemporaryDir dir;
    SettingsStore settings;
    ScriptedDialogs dialogs;
    NoHelpViewer help;
    std::unique_ptr<Desk> desk;

    // The large show of the benchmarks: 1000 cues of every fader, 256 submasters each given a
    // cue, and a label on every fader.
    void fillLargeShow()
    {
        ConsoleState& s = desk->console().state();
        std::vector<Cue> cues;
        for (int c = 1; c <= 1000; ++c) {
            Cue cue{QString::number(c), QString::number(c % 9 + 1), QStringLiteral("Cue title ") + QString::number(c), {}};
            cue.levels.resize(kMaxChannels);
            for (int i = 0; i < kMaxChannels; ++i)
                cue.levels[i] = QString::number((c * 7 + i * 13) % 101);
            cues.push_back(std::move(cue));
        }
        desk->cues().table().setCues(std::move(cues));
        s.numSubmasters = 256;
        for (int j = 0; j < 256; ++j)
            s.submasters[j].scene = j + 1;
        for (int i = 0; i < kMaxChannels; ++i)
            desk->console().setChannelLabel(i, QStringLiteral("Channel ") + QString::number(i + 1));
    }
};

} // namespace lumi
