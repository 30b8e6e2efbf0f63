#include "show/PatchTable.h"

#include "state/Numbers.h"

#include <algorithm>

namespace lumi {

PatchTable::PatchTable(QObject* parent) : QAbstractTableModel(parent)
{
    labelPatchGrid();
}

void PatchTable::reset(std::vector<Row> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    if (rows_.empty())
        rows_.emplace_back();
    currentRow_ = std::clamp(currentRow_, 1, lastRow());
    endResetModel();
    emit currentChanged(currentRow_, currentColumn_);
}

void PatchTable::labelPatchGrid()
{
    std::vector<Row> rows(512);
    for (int i = 0; i < 512; ++i) {
        rows[i].dmx = QString::number(i + 1);
        rows[i].fader = rows[i].dmx;
    }
    reset(std::move(rows));
    labelColumns();
}

void PatchTable::labelColumns()
{
    header_[0] = QStringLiteral("DMX Channel");
    header_[1] = QStringLiteral("Fader Number");
    emit headerDataChanged(Qt::Horizontal, 0, 1);
}

void PatchTable::clearGrid()
{
    header_[0].clear();
    header_[1].clear();
    reset({});
    emit headerDataChanged(Qt::Horizontal, 0, 1);
}

void PatchTable::setRows(std::vector<std::pair<QString, QString>> pairs)
{
    std::vector<Row> rows(pairs.size());
    for (size_t i = 0; i < pairs.size(); ++i) {
        rows[i].dmx = std::move(pairs[i].first);
        rows[i].fader = std::move(pairs[i].second);
    }
    reset(std::move(rows));
}

std::vector<std::pair<QString, QString>> PatchTable::rows() const
{
    std::vector<std::pair<QString, QString>> pairs;
    pairs.reserve(rows_.size());
    for (const Row& r : rows_)
        pairs.emplace_back(r.dmx, r.fader);
    return pairs;
}

void PatchTable::sortRows()
{
    std::vector<std::pair<double, size_t>> keys(rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i)
        keys[i] = {numericValue(rows_[i].dmx), i};
    const auto less = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (std::is_sorted(keys.begin(), keys.end(), less))
        return;
    std::stable_sort(keys.begin(), keys.end(), less);
    std::vector<Row> sorted;
    sorted.reserve(rows_.size());
    for (const auto& k : keys)
        sorted.push_back(std::move(rows_[k.second]));
    reset(std::move(sorted));
}

QString PatchTable::cell(int row, int column) const
{
    if (column < 0 || column > 1)
        return {};
    if (row == 0)
        return header_[column];
    if (row < 1 || row > lastRow())
        return {};
    return column == 0 ? rows_[row - 1].dmx : rows_[row - 1].fader;
}

void PatchTable::setCell(int row, int column, const QString& text)
{
    if (row < 1 || row > lastRow() || column < 0 || column > 1)
        return;
    QString& target = column == 0 ? rows_[row - 1].dmx : rows_[row - 1].fader;
    if (target == text)
        return;
    target = text;
    const QModelIndex i = index(row - 1, column);
    emit dataChanged(i, i);
}

uint32_t PatchTable::cellColour(int row, int column) const
{
    if (row < 1 || row > lastRow() || column < 0 || column > 1)
        return 0;
    return rows_[row - 1].colour[column];
}

void PatchTable::setCellColour(int row, int column, uint32_t colour)
{
    if (row < 1 || row > lastRow() || column < 0 || column > 1 || rows_[row - 1].colour[column] == colour)
        return;
    rows_[row - 1].colour[column] = colour;
    const QModelIndex i = index(row - 1, column);
    emit dataChanged(i, i, {ColourRole, Qt::BackgroundRole});
}

void PatchTable::setHidden(bool hidden)
{
    if (hidden_ == hidden)
        return;
    hidden_ = hidden;
    emit hiddenChanged(hidden);
}

void PatchTable::setCurrent(int row, int column)
{
    row = std::clamp(row, 1, lastRow());
    column = std::clamp(column, 0, 1);
    if (row == currentRow_ && column == currentColumn_)
        return;
    currentRow_ = row;
    currentColumn_ = column;
    emit currentChanged(row, column);
}

int PatchTable::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : lastRow(); }
int PatchTable::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant PatchTable::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int row = index.row() + 1;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return cell(row, index.column());
    case ColourRole: {
        const uint32_t c = cellColour(row, index.column());
        return c == 0 ? QVariant() : QVariant::fromValue(c);
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant PatchTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Horizontal)
        return cell(0, section);
    return QString::number(section + 1);
}

Qt::ItemFlags PatchTable::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace lumi
