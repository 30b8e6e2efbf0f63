#include "show/CueStore.h"

#include "platform/Dialogs.h"
#include "state/Console.h"
#include "state/Numbers.h"
#include "state/RunTexts.h"

#include <algorithm>
#include <cmath>

namespace lumi {

QString trimBlanks(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text.at(start) == QLatin1Char(' '))
        ++start;
    while (end > start && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.mid(start, end - start);
}

CueStore::CueStore(Console& console, RunTexts& run, Dialogs& dialogs, QObject* parent)
    : QObject(parent), console_(console), run_(run), dialogs_(dialogs)
{
    labelGrid();
}

void CueStore::labelGrid()
{
    table_.labelGrid(std::max<int>(console_.numChannels(), 1));
    // Another list: no step of the old one comes back.
    console_.history().clear(UndoKind::Cues);
}

int CueStore::findCue(const QString& number)
{
    const int r = table_.rowOf(trimBlanks(number));
    table_.setCurrent(r == -1 ? table_.lastRow() : r, 0);
    return r;
}

int CueStore::positionFromLevelText(const QString& text)
{
    const double level = numericValue(text);
    if (std::isnan(level))
        return 100;
    return static_cast<int>(std::clamp(nearest(100.0 - level), 0.0, 100.0));
}

QString CueStore::levelTextFromPosition(int position)
{
    return QString::number(100 - position);
}

void CueStore::loadSceneA(const QString& number) { loadScene(false, number); }
void CueStore::loadSceneB(const QString& number) { loadScene(true, number); }

void CueStore::loadScene(bool sceneB, const QString& number)
{
    const QString n = trimBlanks(number);
    if (n.isEmpty())
        return;
    const int r = findCue(n);
    if (r == -1)
        return;
    table_.setCurrent(r, 0);
    const Cue& cue = table_.cue(r);
    run_.set(RunTexts::Rate, cue.fadeTime);
    run_.set(sceneB ? RunTexts::SceneNameB : RunTexts::SceneNameA, cue.title);
    run_.set(sceneB ? RunTexts::SceneB : RunTexts::SceneA, cue.cueNumber);

    // Each slider that moves runs its change handling; the mixer runs once for the whole cue.
    const int channels = console_.numChannels();
    const int first = sceneB ? channels : 0;
    const int cells = std::min<int>(channels, static_cast<int>(cue.levels.size()));
    console_.holdMixes();
    for (int i = 0; i < channels; ++i)
        console_.setSlider(first + i, positionFromLevelText(i < cells ? cue.levels[i] : QString()));
    console_.releaseMixes();

    setText(Text::Status, QStringLiteral("Cue ") + n
                              + (sceneB ? QStringLiteral(" Loaded into Scene B") : QStringLiteral(" Loaded into Scene A")));
    table_.setCurrent(r, 0);
    table_.setCellColour(r, 0, kLoadedCueTint);
}

std::vector<int16_t> CueStore::scenePositions(const QString& scene) const
{
    const int n = console_.numChannels();
    const int first = scene == QLatin1String("B") ? n : 0;
    std::vector<int16_t> positions(n);
    for (int i = 0; i < n; ++i)
        positions[i] = static_cast<int16_t>(console_.slider(first + i));
    return positions;
}

void CueStore::recordCue(const QString& scene, const QString& number, const QString& fade, const QString& title)
{
    recordCue(number, fade, title, scenePositions(scene));
}

void CueStore::recordCue(const QString& number, const QString& fade, const QString& title,
                         const std::vector<int16_t>& positions)
{
    const QString n = trimBlanks(number);
    if (n.isEmpty())
        return; // a cue needs a number; a blank one would overwrite the empty row
    rememberForUndo();
    int r = findCue(n);
    if (r == -1) {
        table_.insertCueRow(1);
        table_.setCell(1, 0, n);
        table_.setCell(1, 1, fade.isEmpty() ? QStringLiteral("2") : fade);
        table_.setCell(1, 2, title);
        r = 1;
        table_.setCurrent(1, table_.currentColumn());
    } else {
        table_.setCurrent(r, table_.currentColumn());
        if (!fade.isEmpty())
            table_.setCell(r, 1, fade);
        if (!title.isEmpty())
            table_.setCell(r, 2, title);
    }
    const int channels = std::min<int>(static_cast<int>(positions.size()), table_.numChannels());
    for (int i = 0; i < channels; ++i)
        table_.setCell(r, i + 3, levelTextFromPosition(positions[i]));
    sortCues();
    console_.state().showModified = kTrue;
}

void CueStore::sortCues()
{
    table_.setCurrentColumn(0);
    table_.sortRows();
}

void CueStore::mnuDeleteCue_Click()
{
    const QString answer = dialogs_.input(QStringLiteral("Cue Number to delete: "), QStringLiteral("Delete cue"), QString());
    if (trimBlanks(answer).isEmpty())
        return;
    const int r = findCue(answer);
    if (r >= 1 && confirmDelete(r))
        deleteRow(r);
}

QString CueStore::scenesHolding(const QString& number) const
{
    const QString n = trimBlanks(number);
    if (n.isEmpty())
        return {};
    const bool a = trimBlanks(run_.lblSceneA()) == n;
    const bool b = trimBlanks(run_.lblSceneB()) == n;
    if (a && b)
        return QStringLiteral("Scene A and Scene B");
    if (a)
        return QStringLiteral("Scene A");
    if (b)
        return QStringLiteral("Scene B");
    return {};
}

bool CueStore::confirmDelete(int row)
{
    if (row < 1 || row > table_.lastRow())
        return false;
    const QString number = trimBlanks(table_.cell(row, 0));
    if (number.isEmpty())
        return true; // the empty row holds nothing to lose
    const QString holding = scenesHolding(number);
    QString question = QStringLiteral("Delete cue ") + number + QStringLiteral("?");
    if (!holding.isEmpty())
        question = QStringLiteral("Cue ") + number + QStringLiteral(" is loaded in ") + holding
                   + QStringLiteral(". Delete it?");
    return dialogs_.message(question, Buttons::YesNo, QStringLiteral("Delete cue")) == Reply::Yes;
}

QString CueStore::nextFreeNumberAfter(const QString& number) const
{
    // Cue numbers in tenths, as typed numbers go.
    auto tenths = [](double v) { return static_cast<long long>(std::llround(v * 10.0)); };
    // Row r's cue number in tenths; false for a row without a number.
    auto cueAt = [this, &tenths](int r, long long& t) {
        bool found = false;
        const double v = numericValue(trimBlanks(table_.cell(r, 0)), &found);
        if (!found)
            return false;
        t = tenths(v);
        return true;
    };
    auto used = [this, &cueAt](long long t) {
        long long c = 0;
        for (int r = 1; r <= table_.lastRow(); ++r)
            if (cueAt(r, c) && c == t)
                return true;
        return false;
    };
    auto text = [](long long t) {
        return t % 10 == 0 ? QString::number(t / 10) : QString::number(t / 10.0, 'f', 1);
    };
    long long last = 0;
    long long c = 0;
    for (int r = 1; r <= table_.lastRow(); ++r)
        if (cueAt(r, c))
            last = std::max(last, c);
    const long long afterLast = (std::max(0LL, last) / 10 + 1) * 10;
    const QString n = trimBlanks(number);
    const int liveRow = n.isEmpty() ? -1 : table_.rowOf(n);
    long long live = 0;
    if (liveRow == -1 || !cueAt(liveRow, live) || live < 0)
        return text(afterLast);
    // The next cue after the live one, in tenths.
    long long next = -1;
    for (int r = 1; r <= table_.lastRow(); ++r)
        if (cueAt(r, c) && c > live && (next == -1 || c < next))
            next = c;
    const long long whole = (live / 10 + 1) * 10;
    if (next == -1 || whole < next)
        return text(whole);
    // Between the live cue and the next one: halfway, on a tenth, or the first free tenth.
    const long long half = live + (next - live) / 2;
    if (half > live && half < next && !used(half))
        return text(half);
    for (long long t = live + 1; t < next; ++t)
        if (!used(t))
            return text(t);
    return text(afterLast);
}

void CueStore::cellEdited(int row, int column)
{
    if (row < 1 || row > table_.lastRow() || column < 2)
        return;
    const QString number = trimBlanks(table_.cell(row, 0));
    // The scenes load the first row of a number; an edit of a later duplicate is not theirs.
    if (number.isEmpty() || table_.rowOf(number) != row)
        return;
    const int channels = console_.numChannels();
    for (const bool sceneB : {false, true}) {
        if (trimBlanks(sceneB ? run_.lblSceneB() : run_.lblSceneA()) != number)
            continue;
        if (column == 2) {
            run_.set(sceneB ? RunTexts::SceneNameB : RunTexts::SceneNameA, table_.cell(row, 2));
        } else if (column - 3 < channels) {
            const int k = (sceneB ? channels : 0) + column - 3;
            console_.setSlider(k, positionFromLevelText(table_.cell(row, column)));
        }
    }
}

void CueStore::deleteRow(int row)
{
    if (row < 1 || row > table_.lastRow())
        return;
    rememberForUndo();
    table_.removeCueRow(row);
    console_.state().showModified = kTrue;
}

QString CueStore::text(Text which) const
{
    switch (which) {
    case Text::Status: return status_;
    case Text::Caption: return caption_;
    case Text::ShowName: return showName_;
    case Text::ShowDate: return showDate_;
    }
    return {};
}

void CueStore::setText(Text which, const QString& text)
{
    QString* target = nullptr;
    switch (which) {
    case Text::Status: target = &status_; break;
    case Text::Caption: target = &caption_; break;
    case Text::ShowName: target = &showName_; break;
    case Text::ShowDate: target = &showDate_; break;
    }
    if (!target || *target == text)
        return;
    *target = text;
    emit textChanged(which, text);
}

std::vector<Cue> CueStore::snapshot() const
{
    std::vector<Cue> cues;
    cues.reserve(table_.lastRow());
    for (int r = 1; r <= table_.lastRow(); ++r)
        cues.push_back(table_.cue(r));
    return cues;
}

void CueStore::rememberForUndo(int editRow, int editColumn)
{
    // Every keystroke into the same cell belongs to the step its first one made.
    const QString key = editRow == -1 ? QString() : QStringLiteral("cue %1,%2").arg(editRow).arg(editColumn);
    console_.history().remember<std::vector<Cue>>(
        UndoKind::Cues, key, [this] { return snapshot(); }, [this](const std::vector<Cue>& cues) { restore(cues); });
}

void CueStore::restore(const std::vector<Cue>& cues)
{
    const std::vector<Cue> before = snapshot();
    table_.setCues(cues);
    sortCues();
    console_.state().showModified = kTrue;
    // A scene holding a cue whose levels or title change takes them back, as the edit did.
    for (const QString& number : {trimBlanks(run_.lblSceneA()), trimBlanks(run_.lblSceneB())}) {
        const int r = number.isEmpty() ? -1 : table_.rowOf(number);
        if (r == -1)
            continue;
        const Cue* old = nullptr;
        for (const Cue& c : before)
            if (trimBlanks(c.cueNumber) == number) {
                old = &c;
                break;
            }
        if (!old)
            continue;
        const Cue& now = table_.cue(r);
        if (now.title != old->title)
            cellEdited(r, 2);
        for (qsizetype i = 0; i < now.levels.size(); ++i)
            if (i >= old->levels.size() || now.levels[i] != old->levels[i])
                cellEdited(r, static_cast<int>(i) + 3);
    }
}

} // namespace lumi
