#include "show/ShowFile.h"

#include "platform/Dialogs.h"
#include "platform/SharedFileDialog.h"
#include "show/CueStore.h"
#include "show/QuotedFields.h"
#include "show/SaveTime.h"
#include "show/SoftPatch.h"
#include "state/Console.h"
#include "state/Numbers.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <climits>
#include <cmath>

namespace lumi {

namespace {
constexpr int kShowMajor = 1;
constexpr int kShowMinor = 6;
const QString kVersionWord = QStringLiteral("Lumivardenix Version");
const QString kChannelLabels = QStringLiteral("<CHANNEL_LABELS>");
const QString kSubmasters = QStringLiteral("<SUBMASTERS>");
const QString kCues = QStringLiteral("<CUES>");
const QString kFilter = QStringLiteral("Show Files (*.shw)|*.shw|All Files (*.*)|*.*");
const QString kDefaultExt = QStringLiteral("shw");
const QString kCrLf = QStringLiteral("\r\n");

// A text as a quoted field, appended in place; the common field (no quote, no line break)
// is copied as it stands.
void appendQuoted(QString& out, const QString& text)
{
    for (QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            out += quotedField(text);
            return;
        }
    }
    out += QLatin1Char('"');
    out += text;
    out += QLatin1Char('"');
}

// A count or number field limited to [low, high]; text without a number is 0.
int limitedInt(const QString& field, int low, int high)
{
    const double v = nearest(numericValue(field));
    if (!(v >= low))
        return low;
    if (v > high)
        return high;
    return static_cast<int>(v);
}
} // namespace

QString showFileHeader()
{
    return kVersionWord + QLatin1Char(' ') + QString::number(kShowMajor) + QLatin1Char('.') + QString::number(kShowMinor);
}

ShowFile::ShowFile(Console& console, CueStore& cues, SoftPatch& patch, Dialogs& dialogs, SharedFileDialog& fileDialog,
                   QObject* parent)
    : QObject(parent), console_(console), cues_(cues), patch_(patch), dialogs_(dialogs), fileDialog_(fileDialog)
{
}

bool ShowFile::askToSave()
{
    if (console_.state().showModified != kTrue)
        return true;
    if (dialogs_.message(QStringLiteral("Save changes first?"), Buttons::YesNo) != Reply::Yes)
        return true;
    return !mnuSaveShow_Click().isEmpty();
}

void ShowFile::reportLoadFailure(const QString& path, const FileFailure& failure)
{
    dialogs_.message(QStringLiteral("Can't load show file: ") + path + QStringLiteral(" Error: ")
                     + signedText(failure.number) + failure.description);
}

namespace {

// A show as read from its file, before any of it reaches the desk.
struct ShowRead {
    bool current = false; // the file has the header of the current layout
    QString showName;
    QString date;
    int channels = 0;     // the file's channel count
    int fileSubmasters = 0;
    QString patchPath;
    std::vector<QString> labels;
    struct SubRead {
        QString label;
        double scene = 0;
        int16_t level = 0;
        int16_t independent = 0;
        int16_t ltp = 0;
    };
    std::vector<SubRead> submasters;
    std::vector<Cue> cues;
};

// A count field: a whole number written as digits. Text there means the file is no show.
bool countField(const QString& field, int low, int* value)
{
    bool ok = false;
    const double v = field.trimmed().toDouble(&ok);
    if (!ok || !(v >= low) || v > INT_MAX || v != std::floor(v))
        return false;
    *value = static_cast<int>(v);
    return true;
}

FileFailure typeMismatch() { return {13, QStringLiteral("Type mismatch (this is not a show file)")}; }

// Reads the layout up to and including the patch path. False with the failure when the
// file ends early or its counts are not numbers.
bool readShowHead(FieldReader& reader, ShowRead* show, FileFailure* failure)
{
    QString first, field;
    *failure = failures::pastEnd();
    if (!reader.next(&first))
        return false;
    show->current = first.left(kVersionWord.size()) == kVersionWord;
    if (show->current) {
        if (!reader.next(&show->showName) || !reader.next(&show->date) || !reader.next(&field))
            return false;
    } else {
        show->showName = first;
        if (!reader.next(&show->date) || !reader.next(&field))
            return false;
    }
    if (!countField(field, 1, &show->channels)) {
        *failure = typeMismatch();
        return false;
    }
    show->channels = std::min(show->channels, static_cast<int>(SHRT_MAX));
    if (show->current) {
        if (!reader.next(&field))
            return false;
        if (!countField(field, 0, &show->fileSubmasters)) {
            *failure = typeMismatch();
            return false;
        }
        if (!reader.next(&show->patchPath))
            return false;
    }
    return true;
}

} // namespace

int ShowFile::channelsOf(const QString& path)
{
    QString content;
    FileFailure failure;
    if (!readFieldFile(path, &content, &failure))
        return -1;
    FieldReader reader(std::move(content));
    ShowRead head;
    if (!readShowHead(reader, &head, &failure))
        return -1;
    return head.channels;
}

bool ShowFile::loadShow(const QString& path)
{
    // 1. A Yes whose save did not happen keeps the show that is on the desk.
    if (!askToSave())
        return false;

    // 2. The whole file is read and checked before anything on the desk changes: a file
    // that is no show, or one cut short, leaves the show, its name and its path as they are.
    QString content;
    FileFailure failure;
    if (!readFieldFile(path, &content, &failure)) {
        reportLoadFailure(path, failure);
        return false;
    }
    if (!loadShowText(std::move(content), path))
        return false;
    emit showFileChanged(path);
    return true;
}

bool ShowFile::loadShowText(QString content, const QString& path)
{
    ConsoleState& s = console_.state();
    FieldReader reader(std::move(content));
    FileFailure failure;
    auto fail = [&](const FileFailure& why) {
        reportLoadFailure(path, why);
        return false;
    };

    // 3. The header names the current layout; without it, the first field is the show name.
    ShowRead show;
    if (!readShowHead(reader, &show, &failure))
        return fail(failure);
    const int c = show.channels;

    // 4.
    if (c > s.numChannels) {
        dialogs_.message(QStringLiteral("Can't load this show, it requires ") + signedText(c)
                         + QStringLiteral(" fader channels (see Menu Settings)"));
        return false;
    }

    // 8. Labels of faders 1..c.
    QString field;
    show.labels.reserve(c);
    for (int i = 0; i < c; ++i) {
        if (!reader.next(&field))
            return fail(failures::pastEnd());
        if (field == kChannelLabels && !reader.next(&field))
            return fail(failures::pastEnd());
        show.labels.push_back(field);
    }

    // 9. Submasters. The console keeps at most as many as its window offers; further
    // submaster lines of the file are read past.
    QString v;
    if (!reader.next(&v)) {
        // A show without submasters and cues ends here.
        if (show.current)
            return fail(failures::pastEnd());
        v = kSubmasters;
    }
    if (v == kSubmasters) {
        for (int j = 0; j < show.fileSubmasters; ++j) {
            QString label, scene, level, independent, ltp;
            if (!reader.next(&label) || !reader.next(&scene) || !reader.next(&level) || !reader.next(&independent)
                || !reader.next(&ltp))
                return fail(failures::pastEnd());
            if (j >= kNamedSubmasters)
                continue;
            show.submasters.push_back({label, numericValue(scene), static_cast<int16_t>(limitedInt(level, 0, 255)),
                                       static_cast<int16_t>(limitedInt(independent, SHRT_MIN, SHRT_MAX) != 0 ? 1 : 0),
                                       static_cast<int16_t>(limitedInt(ltp, SHRT_MIN, SHRT_MAX) != 0 ? 1 : 0)});
        }
    }

    // 10. Cue lines. An all-empty line is how an empty list is written, and stays out.
    while (v != kSubmasters || reader.hasData()) {
        Cue cue;
        if (v == kSubmasters) {
            if (!reader.next(&cue.cueNumber))
                return fail(failures::pastEnd());
        } else {
            cue.cueNumber = v;
            v = kSubmasters;
        }
        if (cue.cueNumber == kCues)
            continue;
        cue.levels.resize(s.numChannels);
        bool ok = reader.next(&cue.fadeTime);
        for (int i = 0; ok && i < c; ++i)
            ok = reader.next(&cue.levels[i]);
        ok = ok && reader.next(&cue.title);
        if (!ok)
            return fail(failures::pastEnd());
        if (!cue.isEmpty())
            show.cues.push_back(std::move(cue));
    }

    // The show was read whole: it replaces the one on the desk.
    // 5. Current layout only.
    if (show.current) {
        s.numSubmasters = static_cast<int16_t>(std::min(show.fileSubmasters, kNamedSubmasters));
        s.patchPath = show.patchPath;
    }
    // 6. - 7.
    cues_.labelGrid();
    cues_.setText(CueStore::Text::ShowName, show.showName);
    cues_.setText(CueStore::Text::ShowDate, show.date);
    cues_.setText(CueStore::Text::Caption,
                  QStringLiteral("Cue Listing: ") + show.showName + QStringLiteral(" saved: ") + show.date);
    for (int i = 0; i < c; ++i)
        console_.setChannelLabel(i, show.labels[i]);
    for (size_t j = 0; j < show.submasters.size(); ++j) {
        Submaster& sub = s.submasters[j];
        sub.label = show.submasters[j].label;
        sub.scene = show.submasters[j].scene;
        sub.level = show.submasters[j].level;
        sub.independent = show.submasters[j].independent;
        sub.ltp = show.submasters[j].ltp;
    }
    console_.notifySubmastersChanged();
    if (!show.cues.empty())
        cues_.table().setCues(std::move(show.cues));

    // 11. - 12. A show with a single cue loads it into Scene A alone.
    cues_.sortCues();
    CueTable& table = cues_.table();
    cues_.loadSceneA(table.cell(1, 0));
    if (table.lastRow() >= 2)
        cues_.loadSceneB(table.cell(2, 0));

    // 13. - 14.
    loadSubmasterScenes();
    s.currentShow = path;

    // 15. A patch path without a folder is looked for beside the show.
    if (!s.patchPath.isEmpty()) {
        QString patchFile = s.patchPath;
        if (QFileInfo(patchFile).isRelative()) {
            const QString beside = QFileInfo(path).dir().filePath(patchFile);
            if (QFileInfo::exists(beside))
                patchFile = beside;
        }
        patch_.loadPatchFile(patchFile);
    }
    // Another show: no edit of the one before comes back.
    console_.history().clear();
    // The submaster levels read from the file reach the output now, not at the next change.
    console_.updateLevels();
    return true;
}

void ShowFile::loadSubmasterScenes()
{
    ConsoleState& s = console_.state();
    const CueTable& table = cues_.table();
    const int channels = s.numChannels;
    for (int j = 0; j < s.numSubmasters; ++j) {
        Submaster& sub = s.submasters[j];
        const int r = table.rowOf(trimBlanks(signedText(sub.scene)));
        if (r == -1)
            continue;
        const Cue& cue = table.cue(r);
        for (int i = 0; i < channels; ++i)
            sub.contents[i] = i < static_cast<int>(cue.levels.size()) ? toInt16(numericValue(cue.levels[i])) : 0;
    }
    console_.notifySubmastersChanged();
}

ShowData ShowFile::showData(const QString& when, std::shared_ptr<const std::vector<Cue>> cues) const
{
    const ConsoleState& s = console_.state();
    ShowData d;
    d.showName = cues_.text(CueStore::Text::ShowName);
    d.when = when;
    d.numChannels = s.numChannels;
    d.patchPath = s.patchPath;
    d.labels.assign(s.chanLabel.begin(), s.chanLabel.begin() + std::min<size_t>(s.numChannels, s.chanLabel.size()));
    d.labels.resize(s.numChannels);
    d.submasters.reserve(s.numSubmasters);
    for (int j = 0; j < s.numSubmasters; ++j) {
        const Submaster& sub = s.submasters[j];
        d.submasters.push_back({sub.label, sub.scene, sub.level, sub.independent, sub.ltp});
    }
    d.cues = cues ? std::move(cues) : copyCues();
    return d;
}

std::shared_ptr<const std::vector<Cue>> ShowFile::copyCues() const
{
    const CueTable& table = cues_.table();
    auto rows = std::make_shared<std::vector<Cue>>();
    rows->reserve(table.lastRow());
    for (int r = 1; r <= table.lastRow(); ++r)
        rows->push_back(table.cue(r));
    return rows;
}

namespace {

// Lines 1 to "<CUES>" of a show file: everything before the cue rows.
QString showFileHead(const ShowData& d)
{
    const int channels = d.numChannels;
    QString out;
    out.reserve(256 + channels * 8 + static_cast<qsizetype>(d.submasters.size()) * 32);
    out += quotedField(showFileHeader()) + kCrLf;
    out += quotedField(d.showName) + QLatin1Char(',') + quotedField(d.when) + QLatin1Char(',') + QString::number(channels)
           + QLatin1Char(',') + QString::number(d.submasters.size()) + QLatin1Char(',') + quotedField(d.patchPath) + kCrLf;
    out += quotedField(kChannelLabels) + kCrLf;
    for (int i = 0; i < channels; ++i) {
        if (i > 0)
            out += QLatin1Char(',');
        out += quotedField(i < static_cast<int>(d.labels.size()) ? d.labels[i] : QString());
    }
    out += kCrLf;
    out += quotedField(kSubmasters) + kCrLf;
    for (const ShowData::Sub& sub : d.submasters) {
        out += quotedField(sub.label) + QLatin1Char(',') + plainText(sub.scene) + QLatin1Char(',')
               + QString::number(sub.level) + QLatin1Char(',') + QString::number(sub.independent) + QLatin1Char(',')
               + QString::number(sub.ltp) + kCrLf;
    }
    out += quotedField(kCues) + kCrLf;
    return out;
}

// The cue rows of a show file: 1..R, or one empty row for a list without cues.
const std::vector<Cue>& cueRows(const ShowData& d)
{
    static const std::vector<Cue> noCues;
    return d.cues ? *d.cues : noCues;
}
size_t rowCount(const ShowData& d)
{
    return std::max<size_t>(cueRows(d).size(), 1);
}
const Cue& rowAt(const ShowData& d, size_t r)
{
    static const Cue emptyRow;
    const std::vector<Cue>& cues = cueRows(d);
    return r < cues.size() ? cues[r] : emptyRow;
}

// One cue line: number, fade time, the level cells of faders 1..channels, title.
void appendCueLine(QString& out, const Cue& cue, int channels)
{
    static const QString none;
    const int levels = std::min<int>(channels, static_cast<int>(cue.levels.size()));
    auto level = [&](int i) -> const QString& { return i < levels ? cue.levels[i] : none; };
    // The common row (no quote or line break in any field) is laid down in one piece.
    auto plain = [](const QString& t) {
        for (QChar c : t)
            if (c == QLatin1Char('"') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
                return false;
        return true;
    };
    // Each field: two quotes and the comma after it (the last one CR), then LF.
    qsizetype need = cue.cueNumber.size() + cue.fadeTime.size() + cue.title.size() + 3 * (channels + 3) + 1;
    bool simple = plain(cue.cueNumber) && plain(cue.fadeTime) && plain(cue.title);
    for (int i = 0; simple && i < levels; ++i) {
        need += cue.levels[i].size();
        simple = plain(cue.levels[i]);
    }
    if (!simple) {
        appendQuoted(out, cue.cueNumber);
        out += QLatin1Char(',');
        appendQuoted(out, cue.fadeTime);
        for (int i = 0; i < channels; ++i) {
            out += QLatin1Char(',');
            appendQuoted(out, level(i));
        }
        out += QLatin1Char(',');
        appendQuoted(out, cue.title);
        out += kCrLf;
        return;
    }
    const qsizetype at = out.size();
    if (out.capacity() < at + need)
        out.reserve(std::max(2 * out.capacity(), at + need));
    out.resize(at + need);
    QChar* p = out.data() + at;
    auto put = [&p](const QString& t, QChar after) {
        *p++ = QLatin1Char('"');
        std::copy(t.cbegin(), t.cend(), p);
        p += t.size();
        *p++ = QLatin1Char('"');
        *p++ = after;
    };
    put(cue.cueNumber, QLatin1Char(','));
    put(cue.fadeTime, QLatin1Char(','));
    for (int i = 0; i < channels; ++i)
        put(level(i), QLatin1Char(','));
    put(cue.title, QLatin1Char('\r'));
    *p++ = QLatin1Char('\n');
}

// The same line as UTF-8 bytes. A line of plain ASCII fields (the usual: numbers and short
// titles) is copied byte by byte into the room made for it; any other goes through its text.
void appendCueLineBytes(QByteArray& out, const Cue& cue, int channels)
{
    const int levels = std::min<int>(channels, static_cast<int>(cue.levels.size()));
    qsizetype need = cue.cueNumber.size() + cue.fadeTime.size() + cue.title.size() + 3 * (channels + 3) + 1;
    for (int i = 0; i < levels; ++i)
        need += cue.levels[i].size();
    const qsizetype at = out.size();
    if (out.capacity() < at + need)
        out.reserve(std::max(2 * out.capacity(), at + need));
    out.resize(at + need);
    char* p = out.data() + at;
    // False (and nothing counted) when a field needs more than its bare ASCII bytes.
    auto put = [&p](const QString& t, char after) {
        const QChar* u = t.constData();
        const qsizetype n = t.size();
        *p++ = '"';
        for (qsizetype k = 0; k < n; ++k) {
            const char16_t c = u[k].unicode();
            if (c >= 0x80 || c == u'"' || c == u'\n' || c == u'\r')
                return false;
            *p++ = static_cast<char>(c);
        }
        *p++ = '"';
        *p++ = after;
        return true;
    };
    bool ascii = put(cue.cueNumber, ',') && put(cue.fadeTime, ',');
    for (int i = 0; ascii && i < channels; ++i) {
        if (i < levels) {
            ascii = put(cue.levels[i], ',');
        } else {
            *p++ = '"';
            *p++ = '"';
            *p++ = ',';
        }
    }
    ascii = ascii && put(cue.title, '\r');
    if (ascii) {
        *p++ = '\n';
        out.resize(at + (p - (out.data() + at)));
        return;
    }
    out.resize(at);
    QString line;
    appendCueLine(line, cue, channels);
    out += line.toUtf8();
}

} // namespace

QString showFileText(const ShowData& d)
{
    const int channels = d.numChannels;
    QString out = showFileHead(d);
    out.reserve(out.size() + static_cast<qsizetype>(rowCount(d)) * (channels + 3) * 6);
    for (size_t r = 0; r < rowCount(d); ++r)
        appendCueLine(out, rowAt(d, r), channels);
    return out;
}

void appendShowFileBytes(QByteArray& out, const ShowData& d)
{
    const int channels = d.numChannels;
    out += showFileHead(d).toUtf8();
    out.reserve(out.size() + static_cast<qsizetype>(rowCount(d)) * (channels + 3) * 6);
    for (size_t r = 0; r < rowCount(d); ++r)
        appendCueLineBytes(out, rowAt(d, r), channels);
}

QByteArray showFileBytes(const ShowData& d)
{
    QByteArray out;
    appendShowFileBytes(out, d);
    return out;
}

bool ShowFile::saveShow(const QString& path)
{
    const QString when = saveTimeText(now());
    const QString showName = cues_.text(CueStore::Text::ShowName);
    ShowData show = showData(when);
    // A patch file beside the show is named without its folder, so the show folder can move.
    if (!show.patchPath.isEmpty()) {
        const QFileInfo patchInfo(show.patchPath);
        if (patchInfo.absolutePath() == QFileInfo(path).absolutePath())
            show.patchPath = patchInfo.fileName();
    }
    QString reason;
    if (!writeFileSafely(path, showFileBytes(show), &reason)) {
        dialogs_.message(QStringLiteral("Can't save show file: ") + QDir::toNativeSeparators(path)
                         + QStringLiteral(" Error: ") + reason);
        return false;
    }
    console_.state().showModified = kFalse;
    cues_.setText(CueStore::Text::Caption, QStringLiteral("Cue Listing: ") + showName + QStringLiteral(" saved: ") + when);
    // The file just written is the show: the next Save offers it and the next start opens it.
    console_.state().currentShow = path;
    emit showFileChanged(path);
    if (saved)
        saved(path);
    return true;
}

QString ShowFile::mnuSaveShow_Click()
{
    const ConsoleState& s = console_.state();
    // 1.
    if (cues_.text(CueStore::Text::ShowName).isEmpty())
        cues_.setText(CueStore::Text::ShowName,
                      dialogs_.input(QStringLiteral("Name of Show:"), QStringLiteral("Show Name"), QString()));
    // 2.
    const QString initial = s.currentShow.isEmpty() ? cues_.text(CueStore::Text::ShowName) : s.currentShow;
    const QString path = fileDialog_.save({{}, kFilter, kDefaultExt, initial});
    // 3. - 4. Only a show that was written counts as saved.
    if (path.isEmpty() || !saveShow(path))
        return {};
    return path;
}

QString ShowFile::mnuSaveShowAs_Click()
{
    ConsoleState& s = console_.state();
    if (cues_.text(CueStore::Text::ShowName).isEmpty())
        cues_.setText(CueStore::Text::ShowName,
                      dialogs_.input(QStringLiteral("Name of Show:"), QStringLiteral("Show Name"), QString()));
    const QString initial = s.currentShow.isEmpty() ? cues_.text(CueStore::Text::ShowName) : s.currentShow;
    const QString path = fileDialog_.save({QStringLiteral("Save Show As"), kFilter, kDefaultExt, initial});
    // saveShow makes the file written the current show.
    if (path.isEmpty() || !saveShow(path))
        return {};
    return path;
}

void ShowFile::mnuNewShow_Click()
{
    if (!askToSave())
        return;
    ConsoleState& s = console_.state();
    console_.holdMixes();
    cues_.labelGrid();
    cues_.setText(CueStore::Text::ShowName, QString());
    cues_.setText(CueStore::Text::ShowDate, QString());
    cues_.setText(CueStore::Text::Caption, QStringLiteral("Cue Listing"));
    for (int i = 0; i < s.numChannels; ++i)
        console_.setChannelLabel(i, QString::number(i + 1));
    for (int k = 0; k < 2 * s.numChannels; ++k)
        console_.setSlider(k, 100);
    s.numSubmasters = 16;
    for (int j = 0; j < kSubmasterSlots; ++j) {
        Submaster& sub = s.submasters[j];
        sub.label = j < kNamedSubmasters ? QStringLiteral("Sub") + signedText(j + 1) : QString();
        sub.scene = 0;
        sub.independent = 0;
        sub.ltp = 0;
        sub.contents.fill(0);
        console_.setSubmasterLevel(j, 0);
    }
    console_.notifySubmastersChanged();
    s.currentShow.clear();
    s.showModified = kFalse;
    console_.history().clear();
    if (newShowReady)
        newShowReady();
    console_.releaseMixes();
}

void ShowFile::mnuOpenShow_Click()
{
    if (!askToSave())
        return;
    const QString path = fileDialog_.open({{}, kFilter, kDefaultExt, {}});
    if (!path.isEmpty())
        loadShow(path);
}

void ShowFile::mnuSetShowName_Click()
{
    cues_.setText(CueStore::Text::ShowName,
                  dialogs_.input(QStringLiteral("Name of Show:"), QStringLiteral("Show Name"),
                                 cues_.text(CueStore::Text::ShowName)));
}

} // namespace lumi
