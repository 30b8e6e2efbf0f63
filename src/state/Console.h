#pragma once
// The console: the shared state plus the operations every window uses on it (moving
// faders, the crossfader and the grand master, blackout, the mixer). Windows listen to its
// signals and show what changed; nothing here needs a widget.

#include "mixer/Mixer.h"
#include "state/ConsoleState.h"
#include "state/UndoHistory.h"

#include <QObject>
#include <functional>

namespace lumi {

class DmxOutput;
class Dialogs;

class Console : public QObject {
    Q_OBJECT
public:
    explicit Console(QObject* parent = nullptr);

    ConsoleState& state() { return state_; }
    const ConsoleState& state() const { return state_; }
    int numChannels() const { return state_.numChannels; }

    // Lays the desk out for numChannels faders in both rows: every slider at the bottom
    // (0 %), label boxes showing the fader numbers, level boxes in their first colour.
    // Another desk layout: the undo history starts empty.
    void resetDesk();

    // Channel slider k (0..2 x numChannels - 1) to a position 0..100 (clamped). A change runs
    // the slider's change handling: the window shows it, then the mixer runs.
    void setSlider(int k, int position);
    int slider(int k) const { return state_.sliderChan[k]; }
    // Bump button k pressed or released, with the right button or another one.
    void bumpDown(int k, bool rightButton);
    void bumpUp(int k, bool rightButton);

    void setChannelLabel(int k, const QString& text);
    // The operator edits label k of the upper row: one undo step per label being typed,
    // and the show is modified.
    void editChannelLabel(int k, const QString& text);

    // The desk's undo history (Ctrl+Z, Ctrl+Shift+Z in every window).
    UndoHistory& history() { return history_; }

    // Crossfader and grand master, 0..255. Set by code: no mix. Moved by the operator: mix.
    void setCrossfader(int position);
    void setGrandMaster(int position);
    void operatorMovedCrossfader(int position);
    void operatorMovedGrandMaster(int position);

    void setBlackout(bool on);

    // "Show DMX levels": the level boxes and the monitor show DMX 0..255; cues stay percent.
    bool showDmxLevels() const { return state_.showDmxLevels != kFalse; }
    void setShowDmxLevels(bool on);
    // A level as the level boxes show it: percent, or with the mark DMX 0..255.
    QString levelText(int percent) const;
    // A level typed at the desk as percent: the number as typed, or with the mark the number
    // read as DMX 0..255 (not rounded; the place where it was typed rounds as it does).
    double typedLevelToPercent(const QString& text) const;
    // Submaster s (0..kSubmasterSlots - 1) to a level 0..255 (clamped): the fader's change
    // handling. The window shows it, then the mixer runs. The command line, a flash and
    // the window's faders all come through here.
    void setSubmasterLevel(int s, int level);
    // The Independent / LTP boxes of submaster s: mark the show modified; Independent mixes.
    void setSubmasterIndependent(int s, bool on);
    void setSubmasterLtp(int s, bool on);
    // The submaster table was replaced (a show was loaded): windows showing it refresh.
    void notifySubmastersChanged() { emit submastersChanged(); }

    // Mixes asked for between holdMixes() and releaseMixes() run once, at the release.
    // A command that moves hundreds of faders mixes once, not once per fader.
    void holdMixes() { ++mixHold_; }
    void releaseMixes();

    // The mixer: recomputes every fader, writes the patched slots of the DMX buffer,
    // updates the level boxes' colours and the monitor's values, then hands the buffer on.
    void updateLevels();
    const MixResult& lastMix() const { return mix_; }
    quint64 mixCount() const { return mixCount_; }

    // The output back-end (null: no output side at all).
    void setOutput(DmxOutput* output) { output_ = output; }
    DmxOutput* output() const { return output_; }

    // The output monitor's caption and message line, written by the device back-ends.
    void setMonitorCaption(const QString& caption);
    void setMonitorMessage(const QString& message);
    QString monitorCaption() const { return monitorCaption_; }
    QString monitorMessage() const { return monitorMessage_; }

signals:
    void deskReset();
    void sliderChanged(int k, int position);
    void channelLabelChanged(int k, const QString& text);
    void crossfaderChanged(int position);
    void grandMasterChanged(int position);
    void blackoutChanged(bool on);
    void showDmxLevelsChanged(bool on);
    void submasterLevelChanged(int s, int level);
    void submasterFlagsChanged(int s);
    void submastersChanged();
    // After every mix: outLevel / outPercent hold the new values.
    void levelsUpdated();
    // The live-scene colouring changed the level boxes' colours.
    void levelBoxColoursChanged();
    void monitorCaptionChanged(const QString& caption);
    void monitorMessageChanged(const QString& message);

private:
    ConsoleState state_;
    UndoHistory history_;
    MixResult mix_;
    LiveScene boxesLive_ = LiveScene::Unchanged; // which scene the level boxes mark now
    DmxOutput* output_ = nullptr;
    QString monitorCaption_ = QStringLiteral("DMX Output");
    QString monitorMessage_;
    quint64 mixCount_ = 0;
    int mixHold_ = 0;
    bool mixPending_ = false;
};

} // namespace lumi
