#pragma once
// The desk: the console, its settings, dialogs and help, and the set of windows the
// operator works with. It carries out start-up and shut-down through the Lifecycle and
// places, shows and closes the windows.

#include "platform/Clock.h"
#include "show/CueListPanel.h"
#include "show/CueStore.h"
#include "show/ShowFile.h"
#include "show/SoftPatch.h"
#include "platform/SharedFileDialog.h"
#include "devices/OutputDevices_ui.h"
#include "remote/RemoteServer.h"
#include "osc/OscControl.h"
#include "midi/MidiControl.h"
#include "show/SubmasterPanel.h"
#include "devices/OutputDevices_ui.h"
#include "state/CommandLine.h"
#include "state/Console.h"
#include "state/DeskWindows.h"
#include "state/Lifecycle.h"
#include "state/Playback.h"
#include "state/Recovery.h"
#include "state/RunTexts.h"
#include "state/WindowLayout.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <map>
#include <memory>

class QWidget;

namespace lumi {

class Dialogs;
class HelpViewer;
class SettingsStore;
class frmMain;
class frmAbout;
class OutputMonitor;

class Desk : public QObject, public DeskWindows {
    Q_OBJECT
public:
    Desk(Dialogs& dialogs, SettingsStore& settings, HelpViewer& help, QObject* parent = nullptr);
    ~Desk() override;

    Console& console() { return console_; }
    Dialogs& dialogs() { return dialogs_; }
    HelpViewer& help() { return help_; }
    SettingsStore& settings() { return settings_; }
    Lifecycle& lifecycle() { return lifecycle_; }
    // The output side: dispatch, refresh timer, device dialog.
    OutputDevices& outputDevices() { return devices_; }
    // The cue list, the run console's texts and its playback logic.
    CueStore& cues() { return cues_; }
    CueListPanel& cueListPanel() { return cueListPanel_; }
    RunTexts& runTexts() { return runTexts_; }
    Playback& playback() { return playback_; }
    // Show files and the soft patch.
    ShowFile& showFile() { return showFile_; }
    SoftPatch& softPatch() { return softPatch_; }
    SharedFileDialog& fileDialog() { return fileDialog_; }
    // The web remote (off until the operator enables it).
    RemoteServer& remote() { return *remote_; }
    // OSC control (off until enabled in the settings).
    OscControl& osc() { return *osc_; }
    // MIDI control surfaces (ports chosen in Settings > MIDI).
    MidiControl& midi() { return *midi_; }
    // The submasters window's logic and the keypad command line.
    SubmasterPanel& submasterPanel() { return submasterPanel_; }
    CommandLine& commandLine() { return commandLine_; }
    // The recovery copy of an unsaved show and the stage, beside the settings.
    Recovery& recovery() { return *recovery_; }

    // Creates the fader window and runs start-up.
    void start();
    // Shut-down, as when the operator closes the fader window. False when the operator
    // wanted the show saved and it was not: the console stays open.
    bool shutDown();
    bool isShutDown() const { return shutDown_; }

signals:
    // The operator closed the fader window and shut-down has run: the application ends.
    void finished();

public:

    frmMain* mainWindow() const { return main_; }
    OutputMonitor* outputMonitor() const;
    // The window if it exists (null otherwise).
    QWidget* window(Window w) const;

    // Menu operations of the fader window.
    void arrangeAllWindows();
    void showHelpContents();
    void showAbout();
    void openShow();
    void saveShow();
    void newShow();
    void saveShowAs();
    void setShowName();
    void deleteCue();
    void showDeviceDialog();
    void showSoftPatch();
    void showRemoteDialog();
    void showOscDialog();
    // Settings > MIDI: stays open beside the console for Learn.
    QWidget* showMidiWindow();
    // The mark a caption carries while the show has unsaved changes.
    static QString modifiedMark() { return QStringLiteral(" *"); }

    // DeskWindows
    void setMainCaption(const QString& caption) override;
    void drawMainForm() override;
    void showWindow(Window window) override;
    double geometry(Window window, Edge edge) const override;
    void setGeometry(Window window, Edge edge, double twips) override;
    void closeOtherWindows() override;
    void destroyMainWindow() override;
    void arrangeFirstStart() override;

    // What the layout of Arrange All Windows is computed from: the screen, the frame and
    // the sizes the windows want.
    LayoutInput layoutInput();

private:
    QMargins frameMargins() const;
    // The screen, the frame and the run console's and command line's sizes: enough to
    // tell whether the run console takes its compact form.
    LayoutInput screenLayout() const;
    // Lays the windows out by Arrange All Windows.
    void placeWindows(const LayoutInput& in);
    // Creates a window the first time it is needed; null for a window the console lacks.
    QWidget* createWindow(Window w);
    // Go, Back, Cut and Blackout keys that work from every window of the console. A text
    // box that uses the key itself (Ctrl+C copies) keeps it.
    void addPlaybackKeys(QWidget* window);
    // The fader window's output status, and a "*" in the fader window's and cue list's
    // captions while the show has unsaved changes.
    void showDeskStatus();
    void applyPlacement(Window w, QWidget* widget);

    Dialogs& dialogs_;
    SettingsStore& settings_;
    HelpViewer& help_;
    Console console_;
    OutputDevices devices_;
    Lifecycle lifecycle_;
    MonotonicClock clock_;
    RunTexts runTexts_;
    CueStore cues_;
    CueListPanel cueListPanel_;
    Playback playback_;
    SharedFileDialog fileDialog_;
    SoftPatch softPatch_;
    ShowFile showFile_;
    std::unique_ptr<RemoteServer> remote_;
    SubmasterPanel submasterPanel_;
    CommandLine commandLine_;
    std::unique_ptr<OscControl> osc_;
    std::unique_ptr<MidiControl> midi_;
    QPointer<QWidget> midiWindow_;
    std::unique_ptr<Recovery> recovery_;
    QPointer<frmMain> main_;
    QPointer<frmAbout> about_;
    std::map<Window, QPointer<QWidget>> windows_;
    // Where each window was placed (twips, by edge); kept for windows that are closed or
    // not yet made, and applied when they are created.
    std::map<Window, std::map<Edge, double>> placement_;
    bool shutDown_ = false;
    QTimer statusTimer_;
};

} // namespace lumi
