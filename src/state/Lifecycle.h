#pragma once
// Start-up, shut-down and the change of the number of channels. Start-up runs when the
// fader window is created; shut-down when it is closed.

#include <QString>
#include <functional>

namespace lumi {

class Console;
class Dialogs;
class DeskWindows;
class HelpViewer;
class SettingsStore;

// The settings section and its keys, in writing order.
inline const QString kSettingsSection = QStringLiteral("Startup");

class Lifecycle {
public:
    Lifecycle(Console& console, SettingsStore& settings, Dialogs& dialogs, DeskWindows& windows,
              HelpViewer* help = nullptr);

    // Operations of other parts of the console that start-up and shut-down call.
    std::function<void(const QString& path)> loadShow; // reads a show file; reports its own errors
    std::function<void()> saveShow;                    // the Save Show menu operation
    std::function<void()> readNetworkSettings;         // the network outputs' keys, applied

    void startUp();
    void shutDown();
    void askNumChannels();
    void reloadConsole();

private:
    float readSingle(const QString& key, float defaultValue) const;
    int16_t readInt16(const QString& key, int16_t defaultValue) const;
    QString readText(const QString& key, const QString& defaultValue) const;
    void write(const QString& key, const QString& text);
    void writeSingle(const QString& key, double twips);

    Console& console_;
    SettingsStore& settings_;
    Dialogs& dialogs_;
    DeskWindows& windows_;
    HelpViewer* help_;
};

} // namespace lumi
