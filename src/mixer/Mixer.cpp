#include "mixer/Mixer.h"

#include "state/Numbers.h"

#include <algorithm>
#include <cmath>

namespace lumi {

namespace {

// The highest submaster contribution of fader i in percent, from the single-precision
// maximum of the products; exact whenever rounding that maximum could not go wrong.
double submasterPercent(const ConsoleState& s, int subs, int i, float peak)
{
    const double q = peak;
    const double half = std::floor(q) + 0.5;
    // A float step at q is q x 2^-23 at most; stay well clear of it.
    if (std::fabs(q - half) > std::fabs(q) * 0x1p-20 + 0x1p-40)
        return nearest(q);
    double exact = 0;
    for (int j = 0; j < subs; ++j) {
        const Submaster& sub = s.submasters[j];
        if (sub.level == 0 && sub.independent != 1)
            continue;
        exact = std::max(exact, static_cast<double>(single(sub.level / 255.0)) * sub.contents[i]);
    }
    return nearest(exact);
}

// A scene fader's level as a byte before the crossfade: single((100 - position) x 2.55).
float sceneByte(int position)
{
    static const auto table = [] {
        std::array<float, 101> t{};
        for (int p = 0; p <= 100; ++p)
            t[p] = single((100 - p) * 2.55);
        return t;
    }();
    return position >= 0 && position <= 100 ? table[position] : single((100 - position) * 2.55);
}

} // namespace

void computeLevels(const ConsoleState& s, MixResult& r)
{
    const int n = s.numChannels;
    r.out.resize(n);
    r.percent.resize(n);

    if (s.blackout != 0) {
        std::fill(r.out.begin(), r.out.end(), 0);
        std::fill(r.percent.begin(), r.percent.end(), 0);
        r.live = LiveScene::Unchanged; // blackout leaves the level box colours alone
        return;
    }

    const float gm = single((255.0 - s.grandMaster) / 255.0);
    const float h = single(s.xfader / 255.0);
    r.live = s.xfader < 5 ? LiveScene::A : (s.xfader > 250 ? LiveScene::B : LiveScene::Unchanged);

    // Submasters, one at a time across all faders. The highest contribution in percent,
    // nearest(level factor x content), is the nearest of the highest product, because
    // rounding keeps order; so the products are compared and only the winner is rounded.
    // The comparison runs in single precision (four products per instruction); float
    // rounding keeps order too, so the float maximum is the exact maximum rounded. Only
    // where that rounding could cross a half (the exact maximum lies within a few float
    // steps of x.5) is the exact maximum worked out again in double precision.
    r.subPeak.assign(n, 0.0f);
    r.overrideByte.resize(n);
    r.hasOverride.assign(n, 0);
    const int subs = std::clamp<int>(s.numSubmasters, 0, kSubmasterSlots);
    bool anySubmaster = false;
    for (int j = 0; j < subs; ++j) {
        const Submaster& sub = s.submasters[j];
        const bool independent = sub.independent == 1;
        if (sub.level == 0 && !independent)
            continue; // contributes 0 %, which never beats the starting 0
        anySubmaster = true;
        const float factor = single(sub.level / 255.0);
        const int16_t* c = sub.contents.data();
        float* peak = r.subPeak.data();
        for (int i = 0; i < n; ++i)
            peak[i] = std::max(peak[i], factor * static_cast<float>(c[i]));
        if (independent) {
            // A later independent submaster replaces an earlier one's override.
            const double f = factor;
            for (int i = 0; i < n; ++i) {
                if (c[i] > 0) {
                    r.overrideByte[i] = static_cast<int32_t>(nearest(f * c[i] * 2.55));
                    r.hasOverride[i] = 1;
                }
            }
        }
    }

    const int16_t* slider = s.sliderChan.data();
    const double hd = h;
    for (int i = 0; i < n; ++i) {
        const float a = sceneByte(slider[i]);
        const float b = sceneByte(slider[n + i]);
        // Both terms are 0 or more, so truncation is the floor.
        double level = static_cast<double>(static_cast<int>(hd * b + (1.0 - hd) * a));
        float v;
        if (r.hasOverride[i]) {
            v = single(r.overrideByte[i]);
        } else {
            if (anySubmaster) {
                const double m = nearest(submasterPercent(s, subs, i, r.subPeak[i]) * 2.55);
                if (m > level)
                    level = m;
            }
            v = single(gm * level);
        }
        // Submaster contents typed outside 0..100 must never leave the byte range.
        v = std::clamp(v, 0.0f, 255.0f);
        r.out[i] = static_cast<uint8_t>(v);                             // floor, v >= 0
        r.percent[i] = static_cast<int16_t>(static_cast<double>(v) / 2.55); // floor, v >= 0
    }
}

void applyPatch(const std::vector<uint8_t>& out, int numChannels, const std::array<int16_t, kDmxSlots>& softPatch,
                std::array<uint8_t, kDmxSlots>& dmxLevels)
{
    for (int k = 0; k < kDmxSlots; ++k) {
        const int fader = softPatch[k];
        if (fader >= 1 && fader <= numChannels)
            dmxLevels[k] = out[fader - 1];
    }
}

} // namespace lumi
