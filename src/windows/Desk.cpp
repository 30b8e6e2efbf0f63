#include "windows/Desk.h"

#include "devices/DeviceSelection.h"
#include "platform/Dialogs.h"
#include "platform/HelpViewer.h"
#include "platform/SettingsStore.h"
#include "platform/Twips_ui.h"
#include "remote/frmRemote_ui.h"
#include "osc/UdpOscInput.h"
#include "osc/frmOsc_ui.h"
#include "midi/RtMidiPorts.h"
#include "midi/frmMidi_ui.h"
#include "windows/OutputMonitor.h"
#include "windows/frmAbout.h"
#include "windows/frmCommand.h"
#include "windows/frmCueList.h"
#include "windows/frmMain.h"
#include "windows/frmPatch.h"
#include "windows/frmRun.h"
#include "windows/frmSubmasters.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace lumi {

Desk::Desk(Dialogs& dialogs, SettingsStore& settings, HelpViewer& help, QObject* parent)
    : QObject(parent),
      dialogs_(dialogs),
      settings_(settings),
      help_(help),
      console_(this),
      devices_(console_, dialogs_, &settings_),
      lifecycle_(console_, settings_, dialogs_, *this, &help_),
      cues_(console_, runTexts_, dialogs_),
      cueListPanel_(cues_, console_, dialogs_, &help_),
      playback_(console_, cues_, runTexts_, dialogs_, clock_),
      fileDialog_(dialogs_),
      softPatch_(console_, dialogs_, fileDialog_),
      showFile_(console_, cues_, softPatch_, dialogs_, fileDialog_),
      remote_(std::make_unique<RemoteServer>(console_, playback_, cues_, runTexts_, clock_, &settings_)),
      submasterPanel_(console_, cues_, dialogs_),
      commandLine_(console_, cues_, runTexts_, playback_)
{
    lifecycle_.loadShow = [this](const QString& path) { showFile_.loadShow(path); };
    lifecycle_.saveShow = [this] { return showFile_.mnuSaveShow_Click(); };
    lifecycle_.resetPatch = [this] { softPatch_.resetToDefault(); };
    lifecycle_.askToSavePatch = [this] {
        return softPatch_.askToSave(QStringLiteral("Save changes to the soft patch first?"), Buttons::YesNoCancel);
    };
    // A command typed on the web remote runs as if typed at the command line.
    remote_->runCommand = [this](const QString& text) {
        commandLine_.enter(text);
        return commandLine_.prevText();
    };
    lifecycle_.readNetworkSettings = [this] { devices_.network().readSettings(); };
    lifecycle_.showChannels = [](const QString& path) { return ShowFile::channelsOf(path); };
    connect(&showFile_, &ShowFile::showFileChanged, this,
            [this](const QString& path) { lifecycle_.rememberCurrentShow(path); });
    recovery_ = std::make_unique<Recovery>(console_, cues_, runTexts_, playback_, showFile_, dialogs_,
                                           QFileInfo(settings_.filePath(kAppTitle)).absolutePath());
    lifecycle_.recoverShow = [this] { return recovery_->offerAtStart(); };
    showFile_.saved = [this](const QString&) { recovery_->showSaved(); };
    // A new show starts with a fresh run console: no fade, its first texts.
    showFile_.newShowReady = [this] {
        playback_.timer().stop();
        console_.state().fadeState = 0;
        runTexts_.reset();
    };
    // The show's modified flag and the devices' states change in many places; the status
    // follows them within a quarter second.
    statusTimer_.setInterval(250);
    connect(&statusTimer_, &QTimer::timeout, this, &Desk::showDeskStatus);
    connect(&devices_.network(), &NetworkOutputs::changed, this, &Desk::showDeskStatus);
    connect(&console_, &Console::monitorCaptionChanged, this, &Desk::showDeskStatus);
    // OSC commands run on the console's thread as the remote's do.
    osc_ = std::make_unique<OscControl>(console_, playback_, cues_, runTexts_, std::make_unique<UdpOscInput>(), &settings_);
    osc_->runCommand = remote_->runCommand;
    // MIDI messages run on the console's thread too; the mappings live beside the settings.
    const MidiLayer layer = midiLayerFromText(readMidiSettings(settings_).api);
    midi_ = std::make_unique<MidiControl>(console_, playback_, submasterPanel_, dialogs_, std::make_unique<RtMidiInput>(layer),
                                          std::make_unique<RtMidiOutput>(layer), &settings_,
                                          QFileInfo(settings_.filePath(kAppTitle)).absolutePath() + QLatin1Char('/')
                                              + MidiControl::kMappingFile);
    midi_->stripsPerPage = [this] {
        auto* subs = qobject_cast<frmSubmasters*>(window(Window::Submasters));
        return subs && subs->stripsPerPage() > 0 ? subs->stripsPerPage() : 8;
    };
}

void Desk::showDeskStatus()
{
    const bool modified = console_.state().showModified != kFalse;
    auto mark = [modified](QWidget* w) {
        if (!w)
            return;
        QString title = w->windowTitle();
        const bool marked = title.endsWith(modifiedMark());
        if (marked == modified)
            return;
        if (marked)
            title.chop(modifiedMark().size());
        else
            title += modifiedMark();
        w->setWindowTitle(title);
    };
    if (main_) {
        main_->showOutputStatus(devices_.statusText());
        main_->showOscStatus(osc_->errorString());
        mark(main_);
    }
    mark(window(Window::CueList));
}

Desk::~Desk()
{
    // The outputs say goodbye as they close; no window is there to show it any more.
    statusTimer_.stop();
    disconnect(&devices_.network(), nullptr, this, nullptr);
    disconnect(&console_, &Console::monitorCaptionChanged, this, nullptr);
    for (auto& [w, widget] : windows_)
        delete widget.data();
    delete about_.data();
    delete main_.data();
}

void Desk::start()
{
    shutDown_ = false;
    lifecycle_.startUp();
    showDeskStatus();
    statusTimer_.start();
    // OSC that cannot listen is told once here, and stays on the status line until mended.
    if (!osc_->applySettings())
        dialogs_.message(osc_->errorString());
    midi_->start();
    showDeskStatus();
}

bool Desk::shutDown()
{
    if (shutDown_)
        return true;
    if (!lifecycle_.shutDown())
        return false;
    remote_->stop(); // no page drives a console that has closed
    statusTimer_.stop();
    osc_->stop();
    midi_->stop();
    delete midiWindow_.data();
    recovery_->endSession(); // a normal quit leaves no recovery copy
    shutDown_ = true;
    emit finished();
    return true;
}

OutputMonitor* Desk::outputMonitor() const { return qobject_cast<OutputMonitor*>(window(Window::Output)); }

QWidget* Desk::window(Window w) const
{
    if (w == Window::Main)
        return main_;
    auto it = windows_.find(w);
    return it == windows_.end() ? nullptr : it->second.data();
}

QWidget* Desk::createWindow(Window w)
{
    if (QWidget* existing = window(w))
        return existing;
    QWidget* made = nullptr;
    switch (w) {
    case Window::Main:
        main_ = new frmMain(*this);
        addPlaybackKeys(main_);
        made = main_;
        break;
    case Window::Output:
        made = new OutputMonitor(console_);
        break;
    case Window::Run: {
        auto* run = new frmRun(console_, playback_, runTexts_);
        // On a laptop screen too low for it above the command line, the run console comes
        // compact, wherever its place: the command line keeps its own below it.
        run->setCompact(compactRunConsole(screenLayout()));
        made = run;
        // While the MIDI window learns, a press on these buttons chooses what to map.
        const std::pair<const char*, MidiTarget> learnable[] = {{"cmdGo", MidiTarget::Go}, {"cmdBack", MidiTarget::Back},
                                                                {"cmdCut", MidiTarget::Cut}, {"cmdSceneA", MidiTarget::SceneA},
                                                                {"cmdSceneB", MidiTarget::SceneB}};
        for (const auto& [name, target] : learnable)
            if (auto* b = made->findChild<QAbstractButton*>(QLatin1String(name)))
                connect(b, &QAbstractButton::pressed, this, [this, t = target] { midi_->touch(t); });
        break;
    }
    case Window::CueList: {
        auto* list = new frmCueList(cues_, cueListPanel_, console_, dialogs_);
        list->arrange = [this] { arrangeAllWindows(); };
        made = list;
        break;
    }
    case Window::Patch:
        made = new frmPatch(softPatch_, console_, dialogs_);
        break;
    case Window::Command:
        made = new frmCommand(commandLine_, dialogs_, &help_);
        break;
    case Window::Submasters:
        made = new frmSubmasters(console_, submasterPanel_);
        break;
    }
    if (!made)
        return nullptr;
    if (w != Window::Main)
        windows_[w] = made;
    applyPlacement(w, made);
    return made;
}

void Desk::addPlaybackKeys(QWidget* window)
{
    struct Key {
        const char* name;
        QKeySequence key;
        void (Playback::*operation)();
    };
    const Key keys[] = {
        {"keyGo", QKeySequence(Qt::CTRL | Qt::Key_G), &Playback::cmdGo_Click},
        {"keyBack", QKeySequence(Qt::CTRL | Qt::Key_B), &Playback::cmdBack_Click},
        {"keyCut", QKeySequence(Qt::CTRL | Qt::Key_C), &Playback::cmdCut_Click},
        {"keyBlackout", QKeySequence(Qt::CTRL | Qt::Key_O), &Playback::cmdBlackout_Click},
    };
    // Undo and redo of the desk's edits (cue list, labels, submasters, patch), from every
    // window; a text box keeps Ctrl+Z for its own text.
    UndoHistory& history = console_.history();
    auto* undo = new QAction(window);
    undo->setObjectName("keyUndo");
    undo->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Z)});
    undo->setShortcutContext(Qt::ApplicationShortcut);
    connect(undo, &QAction::triggered, this, [&history] { history.undo(); });
    window->addAction(undo);
    auto* redo = new QAction(window);
    redo->setObjectName("keyRedo");
    redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    redo->setShortcutContext(Qt::ApplicationShortcut);
    connect(redo, &QAction::triggered, this, [&history] { history.redo(); });
    window->addAction(redo);
    for (const Key& k : keys) {
        auto* a = new QAction(window);
        a->setObjectName(k.name);
        a->setShortcut(k.key);
        a->setShortcutContext(Qt::ApplicationShortcut);
        connect(a, &QAction::triggered, &playback_, k.operation);
        window->addAction(a);
    }
}

void Desk::applyPlacement(Window w, QWidget* widget)
{
    auto it = placement_.find(w);
    if (it == placement_.end())
        return;
    // Positions are those of the client area, as geometry() reads them back: the window
    // manager's frame around it does not move a window from one start to the next.
    QRect g = widget->geometry();
    for (const auto& [edge, twips] : it->second) {
        switch (edge) {
        case Edge::Top: g.moveTop(twipsToPixelsY(twips)); break;
        case Edge::Left: g.moveLeft(twipsToPixelsX(twips)); break;
        case Edge::Width: g.setWidth(twipsToPixelsX(twips)); break;
        case Edge::Height: g.setHeight(twipsToPixelsY(twips)); break;
        }
    }
    widget->setGeometry(g);
}

void Desk::setMainCaption(const QString& caption)
{
    createWindow(Window::Main);
    main_->setWindowTitle(caption);
}

void Desk::drawMainForm()
{
    createWindow(Window::Main);
    main_->drawMainForm();
}

void Desk::showWindow(Window w)
{
    QWidget* widget = createWindow(w);
    if (!widget)
        return;
    widget->show();
    widget->raise();
    widget->activateWindow();
}

double Desk::geometry(Window w, Edge edge) const
{
    if (const QWidget* widget = window(w)) {
        const QRect g = widget->geometry(); // the client area, as applyPlacement sets it
        switch (edge) {
        case Edge::Top: return pixelsToTwipsY(g.y());
        case Edge::Left: return pixelsToTwipsX(g.x());
        case Edge::Width: return pixelsToTwipsX(g.width());
        case Edge::Height: return pixelsToTwipsY(g.height());
        }
    }
    auto it = placement_.find(w);
    if (it != placement_.end()) {
        auto e = it->second.find(edge);
        if (e != it->second.end())
            return e->second;
    }
    return 0;
}

void Desk::setGeometry(Window w, Edge edge, double twips)
{
    placement_[w][edge] = twips;
    if (QWidget* widget = window(w))
        applyPlacement(w, widget);
}

void Desk::closeOtherWindows()
{
    // Closed windows are rebuilt when next shown (a new channel count changes them).
    // Their place is remembered for the settings and for their next showing.
    for (Window w : {Window::Output, Window::CueList, Window::Run, Window::Patch, Window::Command, Window::Submasters}) {
        QWidget* widget = window(w);
        if (!widget)
            continue;
        // The place is kept; the size only where the settings keep it (the cue list): the
        // other windows lay themselves out anew, for the channel count they are made for.
        placement_[w][Edge::Top] = geometry(w, Edge::Top);
        placement_[w][Edge::Left] = geometry(w, Edge::Left);
        if (w == Window::CueList) {
            placement_[w][Edge::Width] = geometry(w, Edge::Width);
            placement_[w][Edge::Height] = geometry(w, Edge::Height);
        } else {
            placement_[w].erase(Edge::Width);
            placement_[w].erase(Edge::Height);
        }
        disconnect(&console_, nullptr, widget, nullptr);
        widget->close();
        widget->deleteLater();
        windows_.erase(w);
    }
    if (about_) {
        about_->close();
        about_->deleteLater();
    }
    // The run console's values go with its window: a fade stops, and the next run console
    // starts with its first texts, the crossfader at Scene A and the grand master full.
    playback_.timer().stop();
    runTexts_.reset();
    console_.setCrossfader(0);
    console_.setGrandMaster(0);
    devices_.closeDeviceDialog(); // the device dialog closes last
}

void Desk::destroyMainWindow()
{
    if (!main_)
        return;
    for (Edge e : {Edge::Top, Edge::Left, Edge::Width})
        placement_[Window::Main][e] = geometry(Window::Main, e);
    placement_[Window::Main].erase(Edge::Height);
    frmMain* old = main_;
    main_ = nullptr;
    disconnect(&console_, nullptr, old, nullptr);
    old->closeWithoutShutDown();
    old->deleteLater(); // a menu entry of the old window may still be on the call stack
    devices_.dispatch().stopRefresh(); // the refresh timer belongs to the fader window
}

QMargins Desk::frameMargins() const
{
    // Measured on a window the window manager has framed; before any is, a usual title bar.
    for (Window w : {Window::Main, Window::Run, Window::CueList, Window::Output, Window::Command, Window::Submasters}) {
        const QWidget* widget = window(w);
        if (!widget || !widget->isVisible())
            continue;
        const QRect frame = widget->frameGeometry();
        const QRect client = widget->geometry();
        const QMargins m(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                         frame.bottom() - client.bottom());
        if (!m.isNull())
            return m;
    }
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1StringView("xcb") || platform.startsWith(QLatin1StringView("wayland")))
        return {4, 30, 4, 4};
    return {};
}

LayoutInput Desk::screenLayout() const
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    LayoutInput in;
    in.screen = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    in.frame = frameMargins();
    in.run = frmRun::sizeFor(false);
    in.runCompact = frmRun::sizeFor(true);
    in.command = frmCommand::designSize();
    return in;
}

LayoutInput Desk::layoutInput()
{
    LayoutInput in = screenLayout();
    const int n = console_.numChannels();
    in.main = main_ ? main_->preferredSize() : QSize(twipsToPixelsX(3870), twipsToPixelsY(7500));
    in.minMain = main_ ? main_->smallestSize() : in.main;
    in.output = {twipsToPixelsX(240.0 * (n + 1)), twipsToPixelsY(2805)};
    auto* subs = qobject_cast<QMainWindow*>(createWindow(Window::Submasters));
    const int menu = subs ? subs->menuBar()->sizeHint().height() : 0;
    in.submasters = {twipsToPixelsX(10545), twipsToPixelsY(5865) + menu};
    in.minSubmasters = {twipsToPixelsX(SubmasterPanel::kMinWidth), in.submasters.height()};
    return in;
}

void Desk::placeWindows(const LayoutInput& in)
{
    if (auto* run = qobject_cast<frmRun*>(createWindow(Window::Run)))
        run->setCompact(compactRunConsole(in));
    const std::map<Window, QRect> outer = arrangeWindows(in);
    const QMargins& frame = in.frame;
    for (const auto& [w, rect] : outer) {
        if (QWidget* widget = window(w))
            widget->setWindowState(widget->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
        const QRect client = clientOf(rect, frame);
        setGeometry(w, Edge::Left, pixelsToTwipsX(client.left()));
        setGeometry(w, Edge::Top, pixelsToTwipsY(client.top()));
        setGeometry(w, Edge::Width, pixelsToTwipsX(client.width()));
        setGeometry(w, Edge::Height, pixelsToTwipsY(client.height()));
    }
}

void Desk::arrangeAllWindows()
{
    placeWindows(layoutInput());
    // Where windows overlap on a low screen, the one that stays whole comes later, on top:
    // the fader window over the output monitor, the command line over the submasters.
    for (Window w : {Window::Output, Window::CueList, Window::Main, Window::Run, Window::Submasters, Window::Command})
        showWindow(w);
}

void Desk::arrangeFirstStart()
{
    // The same places as Arrange All Windows; the command line and the submasters window
    // take theirs when first shown.
    placeWindows(layoutInput());
}

void Desk::showRemoteDialog()
{
    frmRemote dialog(*remote_, dialogs_, main_);
    dialog.exec();
}

void Desk::showOscDialog()
{
    frmOsc dialog(*osc_, dialogs_, &settings_, main_);
    dialog.exec();
    showDeskStatus();
}

QWidget* Desk::showMidiWindow()
{
    if (!midiWindow_)
        midiWindow_ = new frmMidi(*midi_, dialogs_, main_);
    midiWindow_->show();
    midiWindow_->raise();
    midiWindow_->activateWindow();
    return midiWindow_;
}

void Desk::showHelpContents()
{
    if (!help_.showContents())
        dialogs_.message("Could not open Lumivardenix.chm help file");
}

void Desk::showAbout()
{
    if (!about_)
        about_ = new frmAbout(dialogs_, main_);
    about_->setInterface(interfaceInUse(console_.state()));
    about_->show();
    about_->raise();
    about_->activateWindow();
}

void Desk::openShow() { showFile_.mnuOpenShow_Click(); }
void Desk::saveShow() { showFile_.mnuSaveShow_Click(); }
void Desk::newShow() { showFile_.mnuNewShow_Click(); }
void Desk::saveShowAs() { showFile_.mnuSaveShowAs_Click(); }
void Desk::setShowName() { showFile_.mnuSetShowName_Click(); }
void Desk::showDeviceDialog() { devices_.showDeviceDialog(main_); }

void Desk::deleteCue() { cues_.mnuDeleteCue_Click(); }
void Desk::showSoftPatch() { showWindow(Window::Patch); }

} // namespace lumi
