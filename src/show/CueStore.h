#pragma once
// The cue store: the cue list and the operations every window uses on it — finding a cue,
// loading a cue into Scene A or Scene B, recording a scene as a cue, sorting and deleting.
// It also keeps the texts shown around the list (caption, show name and date, status line).

#include "show/CueTable.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <vector>

namespace lumi {

class Console;
class Dialogs;
class RunTexts;

// Removes leading and trailing blanks (space characters only).
QString trimBlanks(const QString& text);

class CueStore : public QObject {
    Q_OBJECT
public:
    CueStore(Console& console, RunTexts& run, Dialogs& dialogs, QObject* parent = nullptr);

    CueTable& table() { return table_; }
    const CueTable& table() const { return table_; }

    // Resets the list to its header and one empty row for the console's channel count.
    void labelGrid();

    // Row 1..R of the first cue whose number equals the trimmed text; -1 when none. Leaves
    // column 0 current, and the found row (or the last row) current.
    int findCue(const QString& number);
    // Puts the cue's levels on the scene's faders and its number, title and fade time on
    // the run console. An empty number or one not in the list changes nothing.
    void loadSceneA(const QString& number);
    void loadSceneB(const QString& number);
    // Records Scene "A" or "B" as the cue: a new row, or the existing cue's levels (and its
    // fade time and title when given). Marks the show modified.
    void recordCue(const QString& scene, const QString& number, const QString& fade, const QString& title);
    // The same with the scene's slider positions (0..100, one per fader) as they were taken
    // earlier, for a save whose question was open while the scene changed.
    void recordCue(const QString& number, const QString& fade, const QString& title,
                   const std::vector<int16_t>& positions);
    // The scene's slider positions now, fader by fader.
    std::vector<int16_t> scenePositions(const QString& scene) const;
    void sortCues();
    // The fader window's Cue > Delete: asks for a number and removes that cue.
    void mnuDeleteCue_Click();
    // Removes row r (1..R) and marks the show modified. The only row is emptied instead.
    void deleteRow(int row);
    // Asks before cue row r goes, naming the scene that holds it; true on Yes.
    bool confirmDelete(int row);
    // The scenes (A, B) whose cue-number label names this cue: "Scene A", "Scene A and
    // Scene B", or empty.
    QString scenesHolding(const QString& number) const;
    // A cue number no cue has yet, right after the given cue: the next whole number when it
    // is free and no cue lies between, else a point cue between it and the next cue, else
    // the whole number after the last cue. An empty or unknown cue gives the number after
    // the last cue.
    QString nextFreeNumberAfter(const QString& number) const;
    // A cell of cue row r was edited in the list: a scene holding that cue takes the new
    // level (its fader moves) or title.
    void cellEdited(int row, int column);

    // Undo of the cue list's changes (records, deletions and cell edits) in the desk's undo
    // history. Call rememberForUndo before a change; keystrokes into one cell make one step.
    // Undo puts the list back; a scene holding a cue whose levels come back takes them, as
    // the edit did.
    void rememberForUndo(int editRow = -1, int editColumn = -1);

    // Level text of a cue cell as a slider position 0..100 (texts outside 0..100 % are
    // limited to the fader's travel; a text without a number is 0 %).
    static int positionFromLevelText(const QString& text);
    // Slider position 0..100 as the level text of a cue cell.
    static QString levelTextFromPosition(int position);

    // Texts of the cue list window: status line (Label1), caption, show name and date.
    enum class Text { Status, Caption, ShowName, ShowDate };
    QString text(Text which) const;
    void setText(Text which, const QString& text);
    QString statusLine() const { return text(Text::Status); }

signals:
    void textChanged(lumi::CueStore::Text which, const QString& text);

private:
    void loadScene(bool sceneB, const QString& number);
    std::vector<Cue> snapshot() const;
    void restore(const std::vector<Cue>& cues);

    Console& console_;
    RunTexts& run_;
    Dialogs& dialogs_;
    CueTable table_;
    QString status_;
    QString caption_ = QStringLiteral("Cue Listing");
    QString showName_;
    QString showDate_;
};

} // namespace lumi
