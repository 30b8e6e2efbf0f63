#pragma once
// The level mixer's arithmetic: from the desk (scene banks, crossfader, grand master,
// submasters, blackout) to one output byte and one monitor percentage per fader.
// A pure function of the state, so it is tested and measured without any window.

#include "state/ConsoleState.h"

#include <vector>

namespace lumi {

// Which scene the crossfader marks live in the fader window's level boxes.
enum class LiveScene { Unchanged, A, B };

struct MixResult {
    std::vector<uint8_t> out;      // output byte per fader, 0..255
    std::vector<int16_t> percent;  // percent shown per fader
    LiveScene live = LiveScene::Unchanged;
    // Scratch space, kept between calls so a mix allocates nothing once sized.
    std::vector<float> subPeak;    // highest submaster product (percent, before rounding), per fader
    std::vector<int32_t> overrideByte;
    std::vector<uint8_t> hasOverride;
};

// Computes every fader's level from the state. Reads only; writes nothing to the state.
void computeLevels(const ConsoleState& state, MixResult& result);

// Writes each fader's byte into every DMX slot patched to it. Slots patched to no fader
// 1..numChannels keep their value.
void applyPatch(const std::vector<uint8_t>& out, int numChannels, const std::array<int16_t, kDmxSlots>& softPatch,
                std::array<uint8_t, kDmxSlots>& dmxLevels);

} // namespace lumi
