#pragma once
// The patch document: one row per DMX channel with the fader number that drives it, as the
// soft patch window shows and edits it. Row 0 is the header; rows 1..R hold "DMX channel"
// and "fader number" texts (512 rows for a whole universe; a patch file may bring more or
// fewer). The table is an item model, so the window's view draws only the rows on screen.

#include <QAbstractTableModel>
#include <QString>
#include <cstdint>
#include <utility>
#include <vector>

namespace lumi {

class PatchTable : public QAbstractTableModel {
    Q_OBJECT
public:
    // The cell's own background colour as 0xRRGGBB; no value for the grid's default.
    static constexpr int ColourRole = Qt::UserRole + 1;

    explicit PatchTable(QObject* parent = nullptr);

    // The 1:1 patch: rows 1..512 hold i in both cells, then the header texts.
    void labelPatchGrid();
    // Header texts "DMX Channel" and "Fader Number".
    void labelColumns();
    // Header texts blank and one empty data row (a patch file being read).
    void clearGrid();
    // Replaces the data rows (a patch file read); no pairs leave one empty row.
    void setRows(std::vector<std::pair<QString, QString>> rows);
    // The data rows' texts, as setRows takes them.
    std::vector<std::pair<QString, QString>> rows() const;
    // Sorts the data rows by the numeric value of the DMX channel, ascending; equal rows keep
    // their order.
    void sortRows();

    int lastRow() const { return static_cast<int>(rows_.size()); }
    QString cell(int row, int column) const;
    void setCell(int row, int column, const QString& text);

    uint32_t cellColour(int row, int column) const;
    void setCellColour(int row, int column, uint32_t colour);

    // The grid is hidden while a patch file is read into it.
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);

    // The cursor: current row (1..R) and column (0 or 1).
    int currentRow() const { return currentRow_; }
    int currentColumn() const { return currentColumn_; }
    void setCurrent(int row, int column);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    void currentChanged(int row, int column);
    void hiddenChanged(bool hidden);

private:
    struct Row {
        QString dmx;
        QString fader;
        uint32_t colour[2] = {0, 0};
    };
    void reset(std::vector<Row> rows);

    std::vector<Row> rows_;
    QString header_[2];
    int currentRow_ = 1;
    int currentColumn_ = 1;
    bool hidden_ = false;
};

} // namespace lumi
