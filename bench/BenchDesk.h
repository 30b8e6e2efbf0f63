#pragma once
// A desk of 512 faders for the benchmarks: real windows on the offscreen platform, a
// private settings file, scripted dialogs and no help. Not started: call desk->start().

#include "platform/HelpViewer.h"
#include "platform/ScriptedDialogs.h"
#include "platform/SettingsStore.h"
#include "windows/Desk.h"

#include <QTemporaryDir>
#include <memory>

namespace lumi {

class NoHelpViewer : public HelpViewer {
public:
    bool showContents() override { return false; }
    bool showTopic(const QString&) override { return false; }
    void closeAll() override {}
};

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
};

} // namespace lumi
