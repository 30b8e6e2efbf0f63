#pragma once
// The cue list: one row per cue (number, fade time, title, one level text per fader), kept
// in ascending order of cue number. Row 0 is the header; rows 1..R hold the cues, and a
// list without cues holds one row with every cell empty. The table is an item model, so
// the cue list window shows it in a view that only draws the cells on screen.

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QString>
#include <cstdint>
#include <vector>

namespace lumi {

// Light cyan: the number cell of a cue just loaded into a scene.
constexpr uint32_t kLoadedCueTint = 0xC8FFFF;
// Yellow: the selected cell of the cue list.
constexpr uint32_t kSelectedCellColour = 0xFFFF00;
// Colour value 0: the grid's default background.
constexpr uint32_t kDefaultCellColour = 0;

struct Cue {
    QString cueNumber;
    QString fadeTime;
    QString title;
    // levels[i]: percent text of fader i + 1. Shared between copies until one of them
    // changes (copy on write), so a copy of the whole list costs a few counts per row.
    QList<QString> levels;

    bool isEmpty() const;
};

class CueTable : public QAbstractTableModel {
    Q_OBJECT
public:
    // The cell's own background colour as 0xRRGGBB; no value for the grid's default.
    static constexpr int ColourRole = Qt::UserRole + 1;

    explicit CueTable(QObject* parent = nullptr);

    // Resets the list to its header and one empty row, with numChannels + 3 columns.
    void labelGrid(int numChannels);

    int numChannels() const { return numChannels_; }
    int columns() const { return numChannels_ + 3; }
    // Rows including the header row 0: R + 1.
    int rows() const { return static_cast<int>(rows_.size()) + 1; }
    // The last data row R (at least 1).
    int lastRow() const { return static_cast<int>(rows_.size()); }

    // Cell text. Row 0 gives the header texts; a cell outside the table gives "".
    QString cell(int row, int column) const;
    void setCell(int row, int column, const QString& text);
    const Cue& cue(int row) const { return rows_[row - 1].cue; }

    uint32_t cellColour(int row, int column) const;
    void setCellColour(int row, int column, uint32_t colour);

    // Inserts a row with every cell empty at position row (1..R + 1).
    void insertCueRow(int row);
    // Adds a cue at the end (a show being read).
    void appendCue(const Cue& cue);
    // Replaces every row with the cues (a show being read); no cues leave one empty row.
    void setCues(std::vector<Cue> cues);
    // Removes row r (1..R). The list keeps one row: removing the only row empties it.
    void removeCueRow(int row);

    // Sorts rows 1..R by the numeric value of their cue number; rows of equal value keep
    // their order, and rows whose number holds no number (the empty row) go last.
    void sortRows();

    // The cursor shared by every window: current row (0..R) and column.
    int currentRow() const { return currentRow_; }
    int currentColumn() const { return currentColumn_; }
    void setCurrent(int row, int column);
    void setCurrentRow(int row) { setCurrent(row, currentColumn_); }
    void setCurrentColumn(int column) { setCurrent(currentRow_, column); }

    // Row r (1..R) whose number equals the text exactly, the first one; -1 when none.
    // Leaves the cursor alone.
    int rowOf(const QString& number) const;

    // Item model: model row m is table row m + 1; columns as in the table.
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // The cursor is about to leave the cell (row, column), by any move: the operator's or
    // the console's own (a load, a record, a search, a delete).
    void leavingCell(int row, int column);
    void currentChanged(int row, int column);

private:
    struct Row {
        Cue cue;
        QHash<int, uint32_t> colours; // cells with a colour of their own
    };
    Row emptyRow() const;
    void cellChanged(int row, int column);

    int numChannels_ = 0;
    std::vector<Row> rows_;
    int currentRow_ = 1;
    int currentColumn_ = 0;
};

} // namespace lumi
