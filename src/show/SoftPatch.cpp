/*
 * Keeps the patch grid (DMX channel rows with the fader typed for each) in step with the console's
 * softPatch array, where entry r-1 holds the fader number for DMX channel r. Loading builds the
 * full 512-entry array in a local copy and changes the grid and the console state only after every
 * row has been checked. Edits typed in the edit box update one grid cell and its softPatch entry
 * together, and each row's keystrokes are recorded as one undo step. Default Patch records the
 * whole document as one undo step first. The listing functions only read a PatchTable and format
 * pages of text.
 */
#include "show/SoftPatch.h"

#include "platform/Dialogs.h"
#include "platform/SharedFileDialog.h"
#include "show/CueListPanel.h"
#include "show/SaveTime.h"
#include "state/Console.h"
#include "state/Numbers.h"

#include <QDir>
#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace lumi {

namespace {
const QString kSaveFilter = QStringLiteral("Patch Files (*.patch)|*.patch|All Files (*.*)|*.*");
const QString kOpenFilter = QStringLiteral("Show Files (*.patch)|*.patch|All Files (*.*)|*.*");
const QString kDefaultExt = QStringLiteral("patch");
constexpr int kPatchRows = 512;
} // namespace

// Because the test is written as !(in range), a NaN result fails it as well and is refused.
bool patchEntryFromText(const QString& text, int16_t* entry)
{
    const double r = nearest(numericValue(text));
    if (!(r >= -32768 && r <= 32767))
        return false;
    *entry = static_cast<int16_t>(r);
    return true;
}

ListingPage patchListingByDmx(const PatchTable& table, const QString& caption, const QString& patchName)
{
    ListingPage page;
    page.titleLines << QString() << QStringLiteral(" ") + caption + QStringLiteral(" Listing By DMX Channel: ") + patchName
                    << QString();
    const QString block = maskField(QStringLiteral("DMX"), QStringLiteral("@@@@@"))
                          + maskField(QStringLiteral("Fader"), QStringLiteral("@@@@@@")) + QString(6, QLatin1Char(' '));
    page.lines << block.repeated(7);
    page.lines << QStringLiteral(" ") + (QStringLiteral("---- -----") + QString(7, QLatin1Char(' '))).repeated(7);
    const QString gap(7, QLatin1Char(' '));
    const QString mask = QStringLiteral("@@@@@");
    for (int i = 1; i <= 80; ++i) {
        QString line;
        for (int k = 0; k < 6; ++k) {
            const int r = i + 80 * k;
            line += maskField(table.cell(r, 0), mask) + maskField(table.cell(r, 1), mask) + gap;
        }
        if (i + 480 <= kPatchRows)
            line += maskField(table.cell(i + 480, 0), mask) + maskField(table.cell(i + 480, 1), mask);
        page.lines << line;
    }
    return page;
}

std::vector<ListingPage> patchListingByFader(const PatchTable& table, const QString& caption,
                                             const QString& patchName, int numChannels)
{
    // The DMX channels of each fader, by row position, in ascending order.
    std::map<int, QString> lists;
    // Rows are scanned in ascending order and appended to their fader's text, so each fader's DMX
    // list comes out ascending and space-separated. Only values between 0 and numChannels are
    // collected.
    for (int r = 1; r <= kPatchRows; ++r) {
        const double v = numericValue(table.cell(r, 1));
        if (v >= 0 && v <= numChannels)
            lists[static_cast<int>(nearest(v))] += QString::number(r) + QLatin1Char(' ');
    }
    std::vector<ListingPage> pages;
    int pageNumber = 1;
    // Each page starts with the title (its page number included) and two header lines, and is
    // pushed at once. Later lines go to pages.back().
    auto newPage = [&] {
        ListingPage page;
        page.titleLines << QString()
                        << QStringLiteral(" ") + caption + QStringLiteral(" Listing by Fader: ") + patchName
                               + QStringLiteral("          Page") + signedText(pageNumber)
                        << QString();
        page.lines << QStringLiteral(" ") + maskField(QStringLiteral("Fader "), QStringLiteral("!@@@@@@"))
                          + maskField(QStringLiteral("DMX Channels"), QStringLiteral("!@@@@@@@@@@@@@@@@@@@@"));
        page.lines << QStringLiteral(" ----- -------------------------------------------------------------------- ");
        pages.push_back(page);
    };
    newPage();
    for (int f = 1; f <= numChannels; ++f) {
        const auto it = lists.find(f);
        pages.back().lines << maskField(QString::number(f), QStringLiteral(" @@@@@ "))
                                  + (it == lists.end() ? QString() : it->second);
        // A new page opens after faders 80, 160 and so on, so page 2 begins at fader 81.
        if (f % 80 == 0) {
            ++pageNumber;
            newPage();
        }
    }
    return pages;
}

SoftPatch::SoftPatch(Console& console, Dialogs& dialogs, SharedFileDialog& fileDialog, QObject* parent)
    : QObject(parent), console_(console), dialogs_(dialogs), fileDialog_(fileDialog)
{
}

QString SoftPatch::text(Text which) const
{
    switch (which) {
    case Text::PatchName: return lblPatchName_;
    case Text::Date: return lblDate_;
    case Text::Caption: return caption_;
    }
    return {};
}

void SoftPatch::setText(Text which, const QString& text)
{
    // Any value other than PatchName or Date selects the caption.
    QString& target = which == Text::PatchName ? lblPatchName_ : which == Text::Date ? lblDate_ : caption_;
    // textChanged is emitted only when the text really changes.
    if (target == text)
        return;
    target = text;
    emit textChanged(which, text);
}

// Sets the grid labels and a 1:1 patch: DMX channel k is driven by fader k for every slot.
// Clearing the Patch undo history keeps undo from bringing back a patch from before the reset. The
// name label shows the current patchName, which is left unchanged.
void SoftPatch::resetToDefault()
{
    table_.labelPatchGrid();
    ConsoleState& s = console_.state();
    for (int k = 1; k <= kDmxSlots; ++k)
        s.softPatch[k - 1] = static_cast<int16_t>(k);
    s.patchPath.clear();
    s.patchModified = kFalse;
    setText(Text::PatchName, s.patchName);
    setText(Text::Date, QString());
    console_.history().clear(UndoKind::Patch);
}

// No dialog appears when the patch is unmodified. "No" continues without saving. "Yes" continues
// only if Save Patch actually wrote a file, so a cancelled file dialog also stops the caller.
bool SoftPatch::askToSave(const QString& question, Buttons buttons)
{
    if (console_.state().patchModified != kTrue)
        return true;
    const Reply reply = dialogs_.message(question, buttons);
    if (reply == Reply::Cancel)
        return false;
    if (reply != Reply::Yes)
        return true;
    return mnuSavePatch_Click();
}

void SoftPatch::reportLoadFailure(const QString& path, const FileFailure& failure)
{
    dialogs_.message(QStringLiteral("Can't load patch file: ") + path + QStringLiteral(" Error: ")
                     + signedText(failure.number) + failure.description);
    // The grid is shown again even though its contents stay as they were.
    table_.setHidden(false);
}

bool SoftPatch::loadPatchFile(const QString& path)
{
    // 1.
    if (!askToSave())
        return false;
    // 2. The whole file is read and checked before the document or the table change: a
    // failed load leaves the grid and the live patch as they were, and in step.
    QString content;
    FileFailure failure;
    if (!readFieldFile(path, &content, &failure)) {
        reportLoadFailure(path, failure);
        return false;
    }
    FieldReader reader(std::move(content));
    // 4.
    QString name;
    QString date;
    if (!reader.next(&name) || !reader.next(&date)) {
        reportLoadFailure(path, failures::pastEnd());
        return false;
    }
    // 5.-7. Pairs to the end of the file, sorted by DMX channel.
    std::vector<std::pair<QString, QString>> pairs;
    // The file ends after the header with an even number of fields. A row whose second field is
    // missing is reported as reading past the end.
    while (reader.hasData()) {
        std::pair<QString, QString> pair;
        if (!reader.next(&pair.first) || !reader.next(&pair.second)) {
            reportLoadFailure(path, failures::pastEnd());
            return false;
        }
        pairs.push_back(std::move(pair));
    }
    // Rows are ordered by the numeric value of their DMX field. A stable sort keeps rows with
    // equal channel numbers in file order.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto& a, const auto& b) { return numericValue(a.first) < numericValue(b.first); });
    // 10. checked first: every one of the 512 rows is there and its number fits an entry.
    std::array<int16_t, kDmxSlots> entries{};
    for (int r = 1; r <= kPatchRows; ++r) {
        // Fewer than 512 rows is a subscript failure. Rows beyond 512 are still kept in the grid,
        // but they set no softPatch entry.
        if (r > static_cast<int>(pairs.size())) {
            reportLoadFailure(path, failures::subscript());
            return false;
        }
        if (!patchEntryFromText(pairs[r - 1].second, &entries[r - 1])) {
            reportLoadFailure(path, failures::overflow());
            return false;
        }
    }

    // The patch was read whole: it replaces the document and the table together.
    // 3., 8.
    table_.setRows(std::move(pairs));
    table_.labelColumns();
    table_.setHidden(false);
    // 9.
    ConsoleState& s = console_.state();
    s.patchName = name;
    setText(Text::PatchName, name);
    setText(Text::Caption, QStringLiteral("SoftPatch"));
    setText(Text::Date, date);
    // 10.
    std::copy(entries.begin(), entries.end(), s.softPatch.begin());
    s.patchPath = path;
    s.patchModified = kFalse;
    // Another patch: no edit of the old one comes back.
    console_.history().clear(UndoKind::Patch);
    return true;
}

bool SoftPatch::savePatchFile(const QString& path)
{
    // The header line holds the quoted name and the save time, followed by CRLF. After it, each
    // row's two quoted fields are written each followed by a comma, with no line break between
    // rows. The reader splits on fields, not lines.
    QString out = quotedField(lblPatchName_) + QLatin1Char(',') + quotedField(saveTimeText(QDateTime::currentDateTime()))
                  + QStringLiteral("\r\n");
    // Reserves about 16 characters per row so the string grows once, not row by row.
    out.reserve(out.size() + table_.lastRow() * 16);
    for (int r = 1; r <= table_.lastRow(); ++r) {
        out += quotedField(table_.cell(r, 0));
        out += QLatin1Char(',');
        out += quotedField(table_.cell(r, 1));
        out += QLatin1Char(',');
    }
    QString reason;
    if (!writeFileSafely(path, out.toUtf8(), &reason)) {
        dialogs_.message(QStringLiteral("Can't save patch file: ") + QDir::toNativeSeparators(path)
                         + QStringLiteral(" Error: ") + reason);
        return false;
    }
    // The modified flag is cleared and the path recorded only after a successful write. A failed
    // write leaves both as they were.
    console_.state().patchModified = kFalse;
    console_.state().patchPath = path;
    return true;
}

bool SoftPatch::mnuSavePatch_Click()
{
    ConsoleState& s = console_.state();
    // 1.
    setText(Text::PatchName, dialogs_.input(QStringLiteral("Name of Patch:"), QStringLiteral("Patch Name"), s.patchName));
    // 2.
    const QString path = fileDialog_.save({{}, kSaveFilter, kDefaultExt, lblPatchName_});
    // 3. A cancelled dialog writes nothing, and the patch stays modified.
    const bool written = !path.isEmpty() && savePatchFile(path);
    // 4.
    s.patchName = lblPatchName_;
    setText(Text::Caption, QStringLiteral("SoftPatch"));
    return written;
}

void SoftPatch::mnuOpenPatch_Click()
{
    if (!askToSave())
        return;
    const QString path = fileDialog_.open({{}, kOpenFilter, kDefaultExt, {}});
    if (path.isEmpty())
        return;
    loadPatchFile(path);
}

// Unlike resetToDefault, this records the document for undo first and leaves patchModified as it
// was.
void SoftPatch::mnuDefaultPatch_Click()
{
    if (!askToSave())
        return;
    // Must run before the grid and the array change, so that undo restores the patch as it was
    // before.
    rememberDocument();
    table_.labelPatchGrid();
    ConsoleState& s = console_.state();
    for (int k = 1; k <= kDmxSlots; ++k)
        s.softPatch[k - 1] = static_cast<int16_t>(k);
    s.patchName = QStringLiteral("defaultPatch");
    setText(Text::PatchName, s.patchName);
    s.patchPath.clear();
}

namespace {
// The patch document as a whole, with the patch's name, path and modified flag.
struct PatchDocument {
    // All grid rows, not just the first 512, so an undo restores a longer file's extra rows too.
    std::vector<std::pair<QString, QString>> rows;
    std::array<int16_t, kDmxSlots> entries{};
    QString name;
    QString path;
    int16_t modified = 0;
};
// One DMX channel's fader number as typed, and its softPatch entry.
struct PatchCell {
    QString text;
    int16_t entry = 0;
};
} // namespace

void SoftPatch::followCurrentRow()
{
    const int r = table_.currentRow();
    // The edit box follows only the fader column, and only for a row that exists.
    if (table_.currentColumn() != 1 || r < 1 || r > table_.lastRow())
        return;
    selectedText_ = table_.cell(r, 1);
    emit selectedTextFollowed(selectedText_);
}

void SoftPatch::rememberDocument()
{
    console_.history().remember<PatchDocument>(
        UndoKind::Patch, {},
        [this] {
            const ConsoleState& s = console_.state();
            return PatchDocument{table_.rows(), s.softPatch, s.patchName, s.patchPath, s.patchModified};
        },
        [this](const PatchDocument& doc) {
            table_.setRows(doc.rows);
            table_.labelColumns();
            ConsoleState& s = console_.state();
            s.softPatch = doc.entries;
            s.patchName = doc.name;
            s.patchPath = doc.path;
            s.patchModified = doc.modified;
            setText(Text::PatchName, doc.name);
            followCurrentRow();
        });
}

void SoftPatch::selectPatchCell()
{
    // Typing into another row is another step.
    console_.history().endMerge();
    const int r = table_.currentRow();
    const int c = table_.currentColumn();
    table_.setCellColour(r, c, kYellow);
    selectedText_ = table_.cell(r, c);
    selectedYellow_ = true;
    emit selectedTextShown(selectedText_);
}

void SoftPatch::gridClick(int row, int column)
{
    // A click on the DMX column moves to the fader column of that row, because only fader numbers
    // are edited.
    table_.setCurrent(row, column == 0 ? 1 : column);
    selectPatchCell();
}

void SoftPatch::gridLeaveCell()
{
    table_.setCellColour(table_.currentRow(), table_.currentColumn(), 0);
}

void SoftPatch::txtSelectedChange(const QString& text)
{
    const int r = table_.currentRow();
    // A number the patch file reader would refuse is refused here, before it is kept.
    int16_t entry = 0;
    // Such a number would make the file unreadable on the next load, so the edit box is reset to
    // the row's stored text and nothing is recorded.
    if (!patchEntryFromText(text, &entry)) {
        dialogs_.message(QStringLiteral("The fader number ") + text.trimmed()
                         + QStringLiteral(" is too large: a fader number lies between -32768 and 32767."));
        selectedText_ = table_.cell(r, 1);
        emit selectedTextShown(selectedText_);
        return;
    }
    // One step for the keystrokes into this row; undo puts its fader number and its entry
    // back and marks the patch modified. The output follows at the next mix, as after typing.
    console_.history().remember<PatchCell>(
        UndoKind::Patch, QStringLiteral("patch %1").arg(r),
        [this, r] {
            // The entry is read only for rows 1 to 512. A grid row beyond them has no softPatch
            // slot and captures 0.
            PatchCell cell{table_.cell(r, 1), 0};
            if (r >= 1 && r <= kPatchRows)
                cell.entry = console_.state().softPatch[r - 1];
            return cell;
        },
        [this, r](const PatchCell& cell) {
            // The row count may have changed since capture, for example after another load, so
            // each write is bounds-checked separately.
            if (r >= 1 && r <= table_.lastRow())
                table_.setCell(r, 1, cell.text);
            if (r >= 1 && r <= kPatchRows)
                console_.state().softPatch[r - 1] = cell.entry;
            console_.state().patchModified = kTrue;
            if (r == table_.currentRow())
                followCurrentRow();
        });
    selectedText_ = text;
    // Typing while another column is current first clears that cell's colour and moves to the
    // fader column, so the text lands in column 1.
    if (table_.currentColumn() != 1) {
        gridLeaveCell();
        table_.setCurrent(r, 1);
    }
    table_.setCell(r, 1, text);
    if (r >= 1 && r <= kPatchRows)
        console_.state().softPatch[r - 1] = entry;
}

void SoftPatch::gridCurrentChanged(int row, int column)
{
    Q_UNUSED(column);
    // The early return on the same row also stops the setCurrent call below from causing a second
    // pass when it reports the move again.
    if (row < 1 || row > table_.lastRow() || row == table_.currentRow())
        return;
    gridLeaveCell();
    console_.history().endMerge();
    table_.setCurrent(row, 1);
    const int r = table_.currentRow();
    table_.setCellColour(r, 1, kYellow);
    selectedText_ = table_.cell(r, 1);
    emit selectedTextFollowed(selectedText_);
}

void SoftPatch::txtSelectedKeyUp(int key)
{
    ConsoleState& s = console_.state();
    // Every key released marks the patch modified, arrow keys included.
    s.patchModified = kTrue;
    if (s.patchName == QStringLiteral("default 1:1 patch"))
        s.patchName = QStringLiteral("new patch");
    const int r = table_.currentRow();
    if (key == Qt::Key_Tab || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down) {
        // Moves down only while a next row exists both in the grid and in the 512 slots. For
        // example, on row 512 Tab does nothing.
        if (r < kPatchRows && r < table_.lastRow()) {
            gridLeaveCell();
            table_.setCurrent(r + 1, table_.currentColumn());
            selectPatchCell();
        }
    } else if (key == Qt::Key_Up) {
        if (r > 1) {
            gridLeaveCell();
            table_.setCurrent(r - 1, table_.currentColumn());
            selectPatchCell();
        }
    }
}

} // namespace lumi
