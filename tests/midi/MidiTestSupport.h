/*
 * Builds a headless desk with sixteen submasters, its submaster panel and a MidiControl that takes
 * ownership of the given ports, with its mappings file in a temporary folder and eight strips a
 * page. The raw port pointers are kept for tests. mapping() parses one mapping line.
 */
#pragma once
// A console with a submaster panel and MIDI control on test or real ports.

#include "midi/MidiControl.h"
#include "show/SubmasterPanel.h"
#include "support/HeadlessDesk.h"

#include <QDir>
#include <QTemporaryDir>
#include <memory>

namespace lumi {

struct MidiDesk {
    MidiDesk(std::unique_ptr<MidiInput> in, std::unique_ptr<MidiOutput> out) : desk(16), panel(desk.console, *desk.cues, desk.dialogs)
    {
        desk.state().numSubmasters = 16;
        input = in.get();
        output = out.get();
        midi = std::make_unique<MidiControl>(desk.console, *desk.play, panel, desk.dialogs, std::move(in), std::move(out),
                                             nullptr, dir.filePath(MidiControl::kMappingFile));
        midi->stripsPerPage = [] { return 8; };
    }
    int sub(int s) const { return desk.console.state().submasters[s].level; }

    // Declared first because members are built in declaration order. The folder exists before
    // midi's path is taken, and desk is built before panel, whose initializer reads it.
    QTemporaryDir dir;
    HeadlessDesk desk;
    SubmasterPanel panel;
    MidiInput* input = nullptr;
    MidiOutput* output = nullptr;
    std::unique_ptr<MidiControl> midi;
};

inline MidiMapping mapping(const char* line)
{
    QString error;
    auto m = parseMidiMapping(QString::fromLatin1(line), &error);
    // A line that fails to parse gives a default MidiMapping, and its error text is dropped.
    return m.value_or(MidiMapping{});
}

} // namespace lumi
