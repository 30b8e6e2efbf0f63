/*
 * Reads and writes the MIDI mapping text format. parseMidiMapping turns one line into a
 * MidiMapping, and formatMidiMapping writes it back in the same word order. The describe functions
 * give the captions the MIDI window shows. The kTargets table links each MidiTarget to its file
 * word and its caption, and maxIndex tells which targets take a 1-based number and how high it may
 * go. readMidiMappings parses a whole file line by line, keeping good lines and collecting one
 * problem for each bad one; writeMidiMappings replaces the file through QSaveFile.
 */
#include "midi/MidiMapping.h"

#include "state/ConsoleState.h"

#include <QFile>
#include <QSaveFile>
#include <QTextStream>

namespace lumi {

namespace {

struct TargetName {
    MidiTarget target;
    const char* word;
    const char* caption;
};
// Every MidiTarget has exactly one entry here, and each word is distinct, since parsing finds a
// target by matching its word against this table.
constexpr TargetName kTargets[] = {
    {MidiTarget::FaderA, "fader-a", "Scene A fader"},
    {MidiTarget::FaderB, "fader-b", "Scene B fader"},
    {MidiTarget::Submaster, "sub", "Submaster strip"},
    {MidiTarget::Flash, "flash", "Flash strip"},
    {MidiTarget::Page, "page", "Submaster page"},
    {MidiTarget::Go, "go", "Go"},
    {MidiTarget::Back, "back", "Back"},
    {MidiTarget::Cut, "cut", "Cut"},
    {MidiTarget::Blackout, "blackout", "Blackout"},
    {MidiTarget::GrandMaster, "gm", "Grand master"},
    {MidiTarget::SceneA, "scene-a", "Scene A"},
    {MidiTarget::SceneB, "scene-b", "Scene B"},
};

const TargetName& nameOf(MidiTarget t)
{
    for (const TargetName& n : kTargets)
        if (n.target == t)
            return n;
    // Reached only for a value outside the enum, since the table lists every target.
    return kTargets[0];
}

// 0 means the target takes no number; otherwise this is the highest 1-based number the file may
// give, taken from kMaxChannels or kSubmasterSlots.
int maxIndex(MidiTarget t)
{
    switch (t) {
    case MidiTarget::FaderA:
    case MidiTarget::FaderB:
        return kMaxChannels;
    case MidiTarget::Submaster:
    case MidiTarget::Flash:
    case MidiTarget::Page:
        return kSubmasterSlots;
    default:
        return 0;
    }
}

// Reads decimal only; *out is left unchanged when the word is not a number within min..max.
bool readInt(const QString& word, int min, int max, int* out)
{
    bool ok = false;
    const int v = word.toInt(&ok, 10);
    if (!ok || v < min || v > max)
        return false;
    *out = v;
    return true;
}

} // namespace

bool isContinuousTarget(MidiTarget t)
{
    return t == MidiTarget::FaderA || t == MidiTarget::FaderB || t == MidiTarget::Submaster || t == MidiTarget::GrandMaster;
}

bool targetHasIndex(MidiTarget t) { return maxIndex(t) > 0; }

// A 14-bit pair carries 7 bits in each of its two CCs, giving 0..16383; the 7-bit kinds top out at
// 127.
int maxMidiValue(MidiKind kind) { return kind == MidiKind::Cc14 ? 16383 : 127; }

bool MidiMapping::continuous() const { return isContinuousTarget(target); }

// error must not be null, since every failure writes its reason there. Words are read strictly
// left to right, each optional word taken only when it matches, so anything left over fails.
// Example: "fader-a 3 cc 2 20 127-0" gives FaderA, index 3, Cc, channel 2, number 20, low 127,
// high 0; a reversed range is allowed, and only low == high is refused.
std::optional<MidiMapping> parseMidiMapping(const QString& line, QString* error)
{
    QString text = line;
    const int hash = text.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        text.truncate(hash);
    // simplified() turns tabs and runs of blanks into single spaces, so splitting on a space
    // yields one entry per word.
    const QStringList w = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    auto fail = [error](const QString& why) {
        *error = why;
        // Returns nullopt_t, which converts to the function's optional return type at each return
        // fail(...).
        return std::nullopt;
    };
    if (w.isEmpty())
        return fail(QStringLiteral("empty"));
    MidiMapping m;
    int at = 0;
    const TargetName* target = nullptr;
    for (const TargetName& n : kTargets)
        if (w[at] == QLatin1String(n.word))
            target = &n;
    if (!target)
        return fail(QStringLiteral("unknown target \"%1\"").arg(w[at]));
    m.target = target->target;
    ++at;
    if (targetHasIndex(m.target)) {
        if (at >= w.size() || !readInt(w[at], 1, maxIndex(m.target), &m.index))
            return fail(QStringLiteral("%1 needs a number 1..%2").arg(QLatin1String(target->word)).arg(maxIndex(m.target)));
        ++at;
    }
    if (at >= w.size())
        return fail(QStringLiteral("no message kind (cc, cc14 or note)"));
    if (w[at] == QLatin1String("cc"))
        m.kind = MidiKind::Cc;
    else if (w[at] == QLatin1String("cc14"))
        m.kind = MidiKind::Cc14;
    else if (w[at] == QLatin1String("note"))
        m.kind = MidiKind::Note;
    else
        return fail(QStringLiteral("unknown message kind \"%1\"").arg(w[at]));
    ++at;
    if (at >= w.size() || !readInt(w[at], 1, 16, &m.channel))
        return fail(QStringLiteral("channel must be 1..16"));
    ++at;
    // A cc14 control names the first CC of a pair whose partner is number + 32, so it must stay
    // within 0..31.
    const int maxNumber = m.kind == MidiKind::Cc14 ? 31 : 127;
    if (at >= w.size() || !readInt(w[at], 0, maxNumber, &m.number))
        return fail(QStringLiteral("control number must be 0..%1").arg(maxNumber));
    ++at;
    m.low = 0;
    m.high = maxMidiValue(m.kind);
    // Checked only after channel and number are read, so a note line for a fader with a bad
    // channel reports the channel first.
    if (m.continuous() && m.kind == MidiKind::Note)
        return fail(QStringLiteral("a fader needs a CC"));
    // A word with a dash is taken as the range; "5-" or "-5" splits into an empty half, which
    // fails readInt.
    if (at < w.size() && w[at].contains(QLatin1Char('-'))) {
        const QStringList range = w[at].split(QLatin1Char('-'));
        if (range.size() != 2 || !readInt(range[0], 0, maxMidiValue(m.kind), &m.low)
            || !readInt(range[1], 0, maxMidiValue(m.kind), &m.high) || m.low == m.high)
            return fail(QStringLiteral("range must be two different values 0..%1, as low-high").arg(maxMidiValue(m.kind)));
        ++at;
    }
    if (at < w.size() && (w[at] == QLatin1String("toggle") || w[at] == QLatin1String("momentary"))) {
        if (m.target != MidiTarget::Flash && m.target != MidiTarget::Blackout)
            return fail(QStringLiteral("only flash and blackout are toggle or momentary"));
        m.toggle = w[at] == QLatin1String("toggle");
        ++at;
    } else if (m.target == MidiTarget::Blackout) {
        m.toggle = true; // the console's blackout button toggles too
    }
    if (at < w.size())
        return fail(QStringLiteral("unexpected \"%1\"").arg(w[at]));
    return m;
}

// Inverse of parseMidiMapping. The range is written only when it differs from the full travel.
// Flash and Blackout always carry their mode word, so a momentary blackout stays momentary after a
// reload.
QString formatMidiMapping(const MidiMapping& m)
{
    QString s = QLatin1String(nameOf(m.target).word);
    if (targetHasIndex(m.target))
        s += QLatin1Char(' ') + QString::number(m.index);
    s += m.kind == MidiKind::Cc ? QStringLiteral(" cc ") : m.kind == MidiKind::Cc14 ? QStringLiteral(" cc14 ") : QStringLiteral(" note ");
    s += QString::number(m.channel) + QLatin1Char(' ') + QString::number(m.number);
    if (m.low != 0 || m.high != maxMidiValue(m.kind))
        s += QStringLiteral(" %1-%2").arg(m.low).arg(m.high);
    if (m.target == MidiTarget::Flash || m.target == MidiTarget::Blackout)
        s += m.toggle ? QStringLiteral(" toggle") : QStringLiteral(" momentary");
    return s;
}

QString describeMidiTarget(MidiTarget target, int index)
{
    QString s = QLatin1String(nameOf(target).caption);
    if (targetHasIndex(target))
        s += QLatin1Char(' ') + QString::number(index);
    return s;
}

QString describeMidiMessage(const MidiMapping& m)
{
    // For cc14 both halves of the pair are shown; for example, number 0 gives "CC 0/32 (14-bit)".
    QString s = m.kind == MidiKind::Note ? QStringLiteral("Note %1").arg(m.number)
              : m.kind == MidiKind::Cc14 ? QStringLiteral("CC %1/%2 (14-bit)").arg(m.number).arg(m.number + 32)
                                         : QStringLiteral("CC %1").arg(m.number);
    s += QStringLiteral(", channel %1").arg(m.channel);
    if (m.continuous())
        s += QStringLiteral(", %1..%2").arg(m.low).arg(m.high);
    else if (m.target == MidiTarget::Flash || m.target == MidiTarget::Blackout)
        s += m.toggle ? QStringLiteral(", toggle") : QStringLiteral(", momentary");
    return s;
}

MidiMapFile readMidiMappings(const QString& path)
{
    MidiMapFile result;
    QFile file(path);
    // A missing file is not an error: the result stays empty, with no error and no problems.
    if (!file.exists())
        return result;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        result.error = file.errorString();
        return result;
    }
    // 1 << 20 is 1048576 bytes; a larger file is refused before anything is read.
    constexpr qint64 kMaxSize = 1 << 20; // a mapping file is a few kilobytes
    if (file.size() > kMaxSize) {
        result.error = QStringLiteral("the file is larger than 1 MB");
        return result;
    }
    const QString all = QString::fromUtf8(file.readAll());
    const QStringList lines = all.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString code = lines[i];
        const int hash = code.indexOf(QLatin1Char('#'));
        if (hash >= 0)
            code.truncate(hash);
        // Blank and comment-only lines are skipped here so that the parser does not report them as
        // "empty" problems.
        if (code.trimmed().isEmpty())
            continue;
        QString why;
        // The untouched line goes to the parser, which strips the comment itself.
        if (auto m = parseMidiMapping(lines[i], &why))
            result.mappings.push_back(*m);
        else
            result.problems << QStringLiteral("line %1: %2").arg(i + 1).arg(why);
    }
    return result;
}

bool writeMidiMappings(const QString& path, const std::vector<MidiMapping>& mappings, QString* error)
{
    // This first line describes the format; readMidiMappings skips it as a comment.
    QByteArray text = "# Lumivardenix MIDI mappings: target [number] kind channel control [low-high] [momentary|toggle]\n";
    for (const MidiMapping& m : mappings)
        text += formatMidiMapping(m).toUtf8() + '\n';
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old mappings in place. error must not be null.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    if (file.write(text) != text.size() || !file.commit()) {
        *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    return true;
}

} // namespace lumi
