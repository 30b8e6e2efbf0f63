#pragma once
// The one body of shared state of the console. It exists once per process and outlives
// every window. Values that the operator sees on window controls (fader positions, channel
// labels, crossfader, grand master) are kept here too, so that the logic runs and is tested
// without any window; the windows show and edit them.

#include <QString>
#include <array>
#include <cstdint>
#include <vector>

namespace lumi {

constexpr int kMaxChannels = 512;
constexpr int kDmxSlots = 512;
constexpr int kSubmasterSlots = 301;   // indices 0..300
constexpr int kNamedSubmasters = 256;  // indices 0..255 get a label and level at start-up
constexpr int kSubmasterContents = 513;

// Flags are 16-bit: -1 true, 0 false.
constexpr int16_t kTrue = -1;
constexpr int16_t kFalse = 0;

// RGB colours as 0xRRGGBB.
constexpr uint32_t kYellow = 0xFFFF00;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kLevelBoxColour = 0xFFFF80; // a level box as created

enum class SceneBank { A, B };

// The scene that is not live, where the cue list and the command line load blind: Scene A
// once the crossfader stands past 5 toward Scene B, Scene B otherwise.
inline SceneBank blindScene(int xfader) { return xfader > 5 ? SceneBank::A : SceneBank::B; }

struct Submaster {
    QString label;
    double scene = 0;          // assigned cue number
    int16_t level = 0;         // 0..255, 255 = full
    int16_t independent = 0;   // check state 0/1
    int16_t ltp = 0;           // check state 0/1; kept, shown and saved only
    std::array<int16_t, kSubmasterContents> contents{}; // percent per channel, index = fader - 1
};

struct ConsoleState {
    int16_t numChannels = 0;   // 0 until the first start-up reads it
    int16_t numSubmasters = 16;
    std::array<Submaster, kSubmasterSlots> submasters{};
    // softPatch[k - 1] is the fader number (1-based) that drives DMX channel k.
    std::array<int16_t, kDmxSlots> softPatch{};
    // dmxLevels[k - 1] is DMX channel k as sent.
    std::array<uint8_t, kDmxSlots> dmxLevels{};

    int16_t showModified = kFalse;
    int16_t patchModified = kFalse;
    int16_t blackout = kFalse;
    int16_t artNetEnabled = kFalse;
    int16_t proIsOpen = kFalse;

    QString currentShow;
    QString patchPath;
    QString patchName;
    QString deviceType;
    int16_t portNumber = 1;
    // The serial number of the Open DMX USB chosen in the device dialog; empty: the first
    // FTDI device that is not a DMX USB Pro. Settings key "OpenDmxSerial".
    QString openDmxSerial;

    // Crossfade (run console).
    int16_t fadeState = 0;     // 0 idle, 1 toward Scene B, 2 toward Scene A
    int32_t fadeTimeMs = 0;
    int32_t fadeElapsedMs = 0;
    double fadeStartTime = 0;  // seconds on the console's monotonic clock
    QString previousCue;

    int16_t pageOffset = 0;    // submasters window

    // The fader window's "Show DMX levels" mark: level boxes and the output monitor show
    // DMX 0..255 instead of percent, and levels typed at the desk are read as 0..255.
    int16_t showDmxLevels = kFalse;

    // --- The desk: values shown on the windows' controls. ---
    // Channel sliders, 0 (top, 100 %) .. 100 (bottom, 0 %). Index i is Scene A fader i + 1,
    // index numChannels + i is Scene B fader i + 1.
    std::vector<int16_t> sliderChan;
    // Label box texts of both rows (upper row: the channel labels of the show).
    std::vector<QString> chanLabel;
    // Background colours of the level boxes, indexed like sliderChan.
    std::vector<uint32_t> levelBoxColour;
    int16_t xfader = 0;        // 0 = Scene A full, 255 = Scene B full
    int16_t grandMaster = 0;   // 0 = full output, 255 = none

    // Result of the last mix, per fader: output byte and percent shown on the monitor.
    std::vector<uint8_t> outLevel;
    std::vector<int16_t> outPercent;

    int sceneA(int fader) const { return sliderChan[fader]; }
    int sceneB(int fader) const { return sliderChan[numChannels + fader]; }
};

} // namespace lumi
