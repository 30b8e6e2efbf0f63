#pragma once
// Everything an input surface (the web remote, OSC) could change on a desk, to compare a
// desk before and after, or with a twin driven through its windows' own operations.

#include "show/CueTable.h"
#include "state/RunTexts.h"
#include "windows/Desk.h"

#include <QStringList>
#include <cstdint>
#include <vector>

namespace lumi {

struct DeskSnapshot {
    std::vector<int16_t> sliders;
    int xfader = 0, grandMaster = 0, blackout = 0, fadeState = 0;
    bool fading = false;
    std::vector<int> subs;
    QStringList texts, cues;
    bool operator==(const DeskSnapshot&) const = default;
};

inline DeskSnapshot snapshot(Desk& d)
{
    DeskSnapshot s;
    const ConsoleState& st = d.console().state();
    s.sliders = st.sliderChan;
    s.xfader = st.xfader;
    s.grandMaster = st.grandMaster;
    s.blackout = st.blackout;
    s.fadeState = st.fadeState;
    s.fading = d.playback().fading();
    for (const auto& sub : st.submasters)
        s.subs.push_back(sub.level);
    for (int f = 0; f < RunTexts::FieldCount; ++f)
        s.texts << d.runTexts().text(static_cast<RunTexts::Field>(f));
    const CueTable& t = d.cues().table();
    for (int r = 1; r <= t.lastRow(); ++r)
        for (int c = 0; c < t.columns(); ++c)
            s.cues << t.cell(r, c);
    return s;
}

} // namespace lumi
