#pragma once
// The cue list window's logic: selecting and editing cells through the edit box, loading a
// cue into the scene that is not live, deleting the selected cue, the help topic and the
// printed listing's lines. The window is a view over this and the cue store.

#include <QObject>
#include <QString>
#include <QStringList>

namespace lumi {

class Console;
class CueStore;
class CueTable;
class Dialogs;
class HelpViewer;

// A text in a print field: the mask's "@" places make the field's width; without "!" the
// text goes to the right, with "!" to the left; other characters print as they stand. A
// text longer than the field prints whole.
QString maskField(const QString& text, const QString& mask);

// The printed cue listing: the caption, an empty line, then (in a fixed-pitch font) the
// header, the rule and one line per cue.
struct CueListing {
    QStringList titleLines; // printed in the printer's own font
    QStringList lines;      // printed in "Courier New"
};
CueListing cueListingLines(const CueTable& table, const QString& caption);

class CueListPanel : public QObject {
    Q_OBJECT
public:
    CueListPanel(CueStore& store, Console& console, Dialogs& dialogs, HelpViewer* help, QObject* parent = nullptr);

    // The operator clicked the cell (row 1..R, column); the grid has made it current.
    void gridClick(int row, int column);
    // The operator double-clicked the current cell: a cue number loads into the blind scene.
    void gridDblClick();
    // The grid's cursor leaves the current cell / the given cell. The cue list calls this on
    // every move of its cursor, whoever moves it.
    void gridLeaveCell();
    void gridLeaveCell(int row, int column);
    // The edit box's text changed / a key was released in it.
    void txtSelectedChange(const QString& text);
    void txtSelectedKeyUp();

    void mnuDeleteCue_Click();
    void mnuHelp_Click();

    QString selectedText() const { return selectedText_; }
    bool selectedYellow() const { return selectedYellow_; }

signals:
    // The edit box shows this text (and, with focus, takes the focus and selects it all).
    void selectedTextShown(const QString& text, bool focus);
    void selectedColourChanged(bool yellow);

private:
    void setSelectedYellow(bool yellow);

    CueStore& store_;
    Console& console_;
    Dialogs& dialogs_;
    HelpViewer* help_;
    QString selectedText_;
    bool selectedYellow_ = false;
};

} // namespace lumi
