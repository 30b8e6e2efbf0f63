#include "state/Lifecycle.h"

#include "mixer/DmxOutput.h"
#include "platform/Dialogs.h"
#include "platform/HelpViewer.h"
#include "platform/SettingsStore.h"
#include "state/Console.h"
#include "state/DeskWindows.h"
#include "state/Numbers.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace lumi {

namespace {

struct WindowKey {
    const char* key;
    Window window;
    Edge edge;
    double defaultValue;
    bool isInt16;       // read as a 16-bit integer (the widths), else single float
    bool onlyAbove500;  // applied only when greater than 500
};

// The fifteen window keys, in reading and writing order.
const WindowKey kWindowKeys[] = {
    {"mainTop", Window::Main, Edge::Top, 3630, false, false},
    {"mainLeft", Window::Main, Edge::Left, 0, false, false},
    {"mainWidth", Window::Main, Edge::Width, 6000, true, true},
    {"runTop", Window::Run, Edge::Top, 3630, false, false},
    {"runLeft", Window::Run, Edge::Left, 10900, false, false},
    {"cueListTop", Window::CueList, Edge::Top, 0, false, false},
    {"cueListLeft", Window::CueList, Edge::Left, 13440, false, false},
    {"cueListWidth", Window::CueList, Edge::Width, 6000, true, true},
    {"cueListHeight", Window::CueList, Edge::Height, 6000, false, false},
    {"OutputTop", Window::Output, Edge::Top, 0, false, false},
    {"OutputLeft", Window::Output, Edge::Left, 0, false, false},
    {"CommandTop", Window::Command, Edge::Top, 0, false, false},
    {"CommandLeft", Window::Command, Edge::Left, 0, false, false},
    {"SubmastersTop", Window::Submasters, Edge::Top, 0, false, false},
    {"SubmastersLeft", Window::Submasters, Edge::Left, 0, false, false},
};

constexpr int16_t kDefaultChannels = 16;

// A stored text as a number: the whole text (blanks aside) must be a finite number.
bool parseStored(const QString& text, double* value)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

} // namespace

Lifecycle::Lifecycle(Console& console, SettingsStore& settings, Dialogs& dialogs, DeskWindows& windows,
                     HelpViewer* help)
    : console_(console), settings_(settings), dialogs_(dialogs), windows_(windows), help_(help)
{
}

QString Lifecycle::readText(const QString& key, const QString& defaultValue) const
{
    return settings_.read(kAppTitle, kSettingsSection, key, defaultValue);
}

float Lifecycle::readSingle(const QString& key, float defaultValue) const
{
    double v = 0;
    if (!parseStored(readText(key, plainText(defaultValue)), &v) || std::fabs(v) > 3.4e38)
        return defaultValue;
    return single(v);
}

int16_t Lifecycle::readInt16(const QString& key, int16_t defaultValue) const
{
    double v = 0;
    if (!parseStored(readText(key, QString::number(defaultValue)), &v))
        return defaultValue;
    const double r = nearest(v);
    if (r < -32768 || r > 32767)
        return defaultValue;
    return static_cast<int16_t>(r);
}

void Lifecycle::write(const QString& key, const QString& text)
{
    settings_.write(kAppTitle, kSettingsSection, key, text);
}

void Lifecycle::writeSingle(const QString& key, double twips)
{
    write(key, QString::number(static_cast<double>(single(twips)), 'g', 7));
}

void Lifecycle::startUp()
{
    ConsoleState& s = console_.state();

    // 1. The channel count, read on the first start only; a reload keeps the new count.
    if (s.numChannels == 0) {
        int16_t n = readInt16("numChannels", kDefaultChannels);
        // A console never runs outside 1..512 faders: nonsense gives the default, too many the most.
        if (n < 1)
            n = kDefaultChannels;
        if (n > kMaxChannels)
            n = kMaxChannels;
        s.numChannels = n;
    }

    // 2.
    windows_.setMainCaption("Quorvantel " + signedText(s.numChannels));

    // 3.
    s.showModified = kFalse;
    s.patchModified = kFalse;
    s.patchPath.clear();
    s.fadeState = 0;
    s.blackout = kFalse;

    // 4. The strips of both rows.
    console_.resetDesk();
    windows_.drawMainForm();

    // 5. The output monitor names a device only once it is open (step 11).
    console_.setMonitorCaption(QStringLiteral("DMX Output"));
    console_.setMonitorMessage(QString());
    windows_.showWindow(Window::Output);
    windows_.showWindow(Window::Run);
    windows_.showWindow(Window::CueList);

    // 6. Window positions. With no place stored (a first start, or a console that never
    // closed normally since) the windows are laid out side by side for the screen instead of
    // the fixed places, which overlap on most screens.
    const bool firstStart = readText("currentShow", QString()).isNull();
    bool anyPlaceStored = false;
    for (const WindowKey& k : kWindowKeys) {
        anyPlaceStored = anyPlaceStored || !readText(k.key, QString()).isNull();
        double v = k.isInt16 ? readInt16(k.key, static_cast<int16_t>(k.defaultValue))
                             : readSingle(k.key, static_cast<float>(k.defaultValue));
        if (k.onlyAbove500 && v <= 500)
            continue;
        windows_.setGeometry(k.window, k.edge, v);
    }
    if (!anyPlaceStored)
        windows_.arrangeFirstStart();

    // 7.
    const QString settingsProblem = settings_.fileProblem(kAppTitle);
    if (!settingsProblem.isEmpty())
        dialogs_.message("The settings file " + QDir::toNativeSeparators(settings_.filePath(kAppTitle)) + " is not read ("
                         + settingsProblem + "): the console starts with its defaults.");
    s.currentShow = readText("currentShow", "default.shw");
    s.deviceType = readText("DeviceType", "openDMXUSB");
    s.portNumber = readInt16("PortNumber", 1);
    // The fader window's "Show DMX levels" mark.
    console_.setShowDmxLevels(numericValue(readText("ShowDmxLevels", "0")) != 0);
    s.openDmxSerial = readText("OpenDmxSerial", QString()).trimmed();
    if (readNetworkSettings)
        readNetworkSettings();

    // 8. The one-to-one patch.
    for (int k = 1; k <= kDmxSlots; ++k)
        s.softPatch[k - 1] = static_cast<int16_t>(k);
    if (resetPatch)
        resetPatch();

    // 9. Sixteen submasters; labels and levels of the first 256.
    s.numSubmasters = 16;
    for (int i = 0; i < kNamedSubmasters; ++i) {
        s.submasters[i].label = "Sub" + signedText(i + 1);
        s.submasters[i].level = 0;
    }

    // 10. A console that did not end normally may give back its unsaved show instead. A new
    // show that was never saved has no file to open. A first start (no show ever loaded,
    // none beside the console) opens an empty desk without complaint; a show that was
    // loaded before and has gone is reported.
    const bool recovered = recoverShow && recoverShow();
    if (!recovered && loadShow && !s.currentShow.isEmpty() && !(firstStart && !QFileInfo::exists(s.currentShow)))
        loadShow(s.currentShow);

    // 11.
    if (DmxOutput* out = console_.output())
        out->openDmxDevice();

    windows_.showWindow(Window::Main);

    // 12. The first mix.
    console_.updateLevels();
}

bool Lifecycle::shutDown() { return shutDown(false); }

bool Lifecycle::shutDown(bool reloading)
{
    ConsoleState& s = console_.state();

    // 1.
    if (help_)
        help_->closeAll();

    // 2. A Yes whose save did not happen (cancelled, or the file could not be written)
    // keeps the console running, so the show is not thrown away.
    if (s.showModified == kTrue) {
        const Reply reply = dialogs_.message("Save changes first?", Buttons::YesNoCancel);
        if (reply == Reply::Cancel)
            return false;
        if (reply == Reply::Yes) {
            const QString saved = saveShow ? saveShow() : QString();
            if (saved.isEmpty())
                return false;
            // The reload reads the show back from the file just written, also when it was
            // saved under another name.
            if (reloading)
                s.currentShow = saved;
        }
    }
    if (askToSavePatch && !askToSavePatch())
        return false;
    // A reload reads the show back with the new count: a show that asks for more channels
    // would be refused and leave an empty desk, so the console stays as it is instead.
    if (reloading && showChannels) {
        const int needed = showChannels(s.currentShow);
        if (needed > reloadChannels_) {
            dialogs_.message(QStringLiteral("Can't load this show, it requires ") + signedText(needed)
                             + QStringLiteral(" fader channels (see Menu Settings)"));
            return false;
        }
    }

    // 3. Settings, positions as the windows stand.
    for (const WindowKey& k : kWindowKeys) {
        const double v = windows_.geometry(k.window, k.edge);
        if (k.isInt16)
            write(k.key, QString::number(toInt16(v)));
        else
            writeSingle(k.key, v);
    }
    write("numChannels", QString::number(reloadChannels_ ? reloadChannels_ : s.numChannels));
    write("currentShow", s.currentShow);
    write("DeviceType", s.deviceType);
    write("PortNumber", QString::number(s.portNumber));
    write("ShowDmxLevels", QString::number(console_.showDmxLevels() ? kTrue : kFalse));
    // Written once a device was chosen by its serial number (and from then on, so that going
    // back to "any Open DMX USB" is kept too).
    if (!s.openDmxSerial.isEmpty() || !readText("OpenDmxSerial", QString()).isEmpty())
        write("OpenDmxSerial", s.openDmxSerial);
    if (!settings_.sync())
        dialogs_.message("The settings could not be written to "
                         + QDir::toNativeSeparators(settings_.filePath(kAppTitle))
                         + ". The window positions, the number of channels, the last show and the output device"
                           " will not be remembered.");

    // 4.
    windows_.closeOtherWindows();

    // 5.
    if (DmxOutput* out = console_.output())
        out->closeDmxDevice();
    return true;
}

void Lifecycle::rememberCurrentShow(const QString& path)
{
    if (path.isEmpty())
        return;
    write("currentShow", path);
}

void Lifecycle::askNumChannels()
{
    ConsoleState& s = console_.state();
    const QString answer = dialogs_.input(
        "Number of channels to control (number of sliders) -- Warning cues may be erased!",
        "Number of channels", plainText(s.numChannels));
    const double v = numericValue(answer);
    if (!(v > 0 && v <= kMaxChannels))
        return;
    const double n = nearest(v);
    if (n < 1) // 0.4 rounds to no faders at all: keep the desk as it is
        return;
    reloadConsole(static_cast<int16_t>(n));
}

bool Lifecycle::reloadConsole(int16_t newChannels)
{
    // The show is saved with the channels the desk has now; the settings take the new count.
    reloadChannels_ = newChannels;
    const bool closed = shutDown(true);
    reloadChannels_ = 0;
    if (!closed)
        return false;
    console_.state().numChannels = newChannels;
    windows_.destroyMainWindow();
    startUp();
    console_.state().showModified = kTrue;
    return true;
}

} // namespace lumi
