#pragma once
// What a hardware control does on the console, and the text file the mappings live in.
// One mapping to a line, words separated by blanks, "#" starts a comment:
//
//   sub 1      cc   1 7                 strip 1 of the submaster page, CC 7 on channel 1
//   gm         cc14 1 0 0-16383         grand master on the 14-bit pair CC 0 / CC 32
//   fader-a 3  cc   2 20 127-0          Scene A fader 3, reversed
//   flash 2    note 1 36                momentary (held while the pad is held)
//   blackout   note 1 40 toggle         a press turns it on, the next press off
//   go         note 1 41
//
// target [number] kind channel control [low-high] [momentary|toggle]
//   target: fader-a N, fader-b N, sub N (a strip of the submaster page), flash N, page N,
//           go, back, cut, blackout, gm, scene-a, scene-b (the run console's scene buttons)
//   kind: cc (7-bit), cc14 (control 0..31 with its pair 32..63), note
//   channel 1..16, control 0..127; low-high: the part of the control's travel that spans
//   the level (0-127 unless given; 0-16383 for cc14).

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace lumi {

enum class MidiTarget { FaderA, FaderB, Submaster, Flash, Page, Go, Back, Cut, Blackout, GrandMaster, SceneA, SceneB };
enum class MidiKind { Cc, Cc14, Note };

struct MidiMapping {
    MidiTarget target = MidiTarget::Go;
    int index = 0; // 1-based fader, strip or page number; 0 for targets without one
    MidiKind kind = MidiKind::Note;
    int channel = 1; // 1..16
    int number = 0;  // CC or note number
    int low = 0;
    int high = 127;
    bool toggle = false;

    bool operator==(const MidiMapping&) const = default;
    // A level (a fader) rather than a button.
    bool continuous() const;
    // The same hardware control.
    bool sameControl(const MidiMapping& other) const
    {
        return kind == other.kind && channel == other.channel && number == other.number;
    }
};

bool isContinuousTarget(MidiTarget target);
bool targetHasIndex(MidiTarget target);
int maxMidiValue(MidiKind kind);

std::optional<MidiMapping> parseMidiMapping(const QString& line, QString* error);
QString formatMidiMapping(const MidiMapping& m);
// As the MIDI window lists it: "Submaster strip 1  <-  CC 7, channel 1, 0..127".
QString describeMidiTarget(MidiTarget target, int index);
QString describeMidiMessage(const MidiMapping& m);

struct MidiMapFile {
    std::vector<MidiMapping> mappings;
    QStringList problems; // "line 3: ...", one for each line that was skipped
    QString error;        // the file exists but cannot be read
};
// A file that does not exist gives no mappings and no problem.
MidiMapFile readMidiMappings(const QString& path);
// Writes the whole file anew; on failure the old file stays and the reason is returned.
bool writeMidiMappings(const QString& path, const std::vector<MidiMapping>& mappings, QString* error);

} // namespace lumi
