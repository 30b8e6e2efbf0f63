#pragma once
// A whole desk on the offscreen platform: real windows, real settings file in a temporary
// folder, scripted dialogs and a help viewer that records what was asked.

#include "platform/HelpViewer.h"
#include "platform/ScriptedDialogs.h"
#include "platform/SettingsStore.h"
#include "windows/Desk.h"

#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace lumi {

class RecordingHelp : public HelpViewer {
public:
    bool showContents() override { asked << "contents"; return available; }
    bool showTopic(const QString& topic) override { asked << topic; return available; }
    void closeAll() override { asked << "closeAll"; }
    QStringList asked;
    bool available = true;
};

struct DeskFixture {
    // prepare writes further settings before the desk starts; keepMessages keeps what
    // start-up told the operator (the missing start-up show among it).
    explicit DeskFixture(int channels = 16, const std::function<void(SettingsStore&)>& prepare = {},
                         bool keepMessages = false)
        : settings(dir.path())
    {
        settings.write("Lumivardenix", "Startup", "numChannels", QString::number(channels));
        settings.write("Lumivardenix", "Startup", "currentShow", dir.path() + "/none.shw");
        // A console that has closed before: its windows start on the places it stored (here
        // the fixed ones), not laid out for the screen as on a first start.
        settings.write("Lumivardenix", "Startup", "mainTop", "3630");
        if (prepare)
            prepare(settings);
        desk = std::make_unique<Desk>(dialogs, settings, help);
        desk->start();
        // The start-up show does not exist: its load message is not what the tests look at.
        if (!keepMessages)
            dialogs.clear();
    }
    QString stored(const QString& key) { return settings.read("Lumivardenix", "Startup", key, "<absent>"); }

    QTemporaryDir dir;
    SettingsStore settings;
    ScriptedDialogs dialogs;
    RecordingHelp help;
    std::unique_ptr<Desk> desk;
};

} // namespace lumi
