#pragma once
// The soft patch: the patch document (which fader drives each DMX channel) kept in step
// with the console's softPatch table, the patch file, the File menu commands of the soft
// patch window and its editing logic, and the printed listings. The window is a view.

#include "platform/Dialogs.h"
#include "show/PatchTable.h"
#include "show/QuotedFields.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace lumi {

class Console;
class Dialogs;
class SharedFileDialog;

// A printed listing, page by page: each page's title lines in the printer's own font
// ("Verdana"), then its lines in "Courier New".
struct ListingPage {
    QStringList titleLines;
    QStringList lines;
};

// The listing by DMX channel (one page) and the listing by fader (its own pages).
ListingPage patchListingByDmx(const PatchTable& table, const QString& caption, const QString& patchName);
std::vector<ListingPage> patchListingByFader(const PatchTable& table, const QString& caption,
                                             const QString& patchName, int numChannels);

// A fader number text as a softPatch entry: its leading decimal number (0 if none),
// nearest with halves to even. False when it does not fit a 16-bit integer.
bool patchEntryFromText(const QString& text, int16_t* entry);

class SoftPatch : public QObject {
    Q_OBJECT
public:
    SoftPatch(Console& console, Dialogs& dialogs, SharedFileDialog& fileDialog, QObject* parent = nullptr);

    PatchTable& table() { return table_; }
    const PatchTable& table() const { return table_; }

    // The window's texts: lblPatchName, lblDate and the caption.
    enum class Text { PatchName, Date, Caption };
    QString text(Text which) const;

    // "Save changes first?" when the patch is modified. False when the operator answered Yes
    // and the patch was not saved: the caller stops, so the edits are not thrown away.
    // With Yes/No/Cancel, Cancel answers false too.
    bool askToSave(const QString& question = QStringLiteral("Save changes first?"), Buttons buttons = Buttons::YesNo);
    // Reads a patch file into the document and the softPatch table. The whole file is read
    // and checked first: on a failure (the operator has been told) the document and the
    // table stay as they were. False on failure.
    bool loadPatchFile(const QString& path);
    // Writes the document to a patch file. False when it could not be written (the
    // operator has been told; the old file is untouched).
    bool savePatchFile(const QString& path);

    // File menu: Save, Open, Default Patch. Save answers whether a file was written.
    bool mnuSavePatch_Click();
    void mnuOpenPatch_Click();
    void mnuDefaultPatch_Click();

    // Editing through the edit box txtSelected.
    void gridClick(int row, int column);
    void selectPatchCell();
    void txtSelectedChange(const QString& text);
    // A key released in the edit box (Qt key code).
    void txtSelectedKeyUp(int key);
    void gridLeaveCell();
    // The grid's current cell moved (keys, mouse or code): the edited row follows it.
    void gridCurrentChanged(int row, int column);
    QString selectedText() const { return selectedText_; }
    bool selectedYellow() const { return selectedYellow_; }

    // Start-up: the 1:1 patch, no path, not modified.
    void resetToDefault();

signals:
    void textChanged(lumi::SoftPatch::Text which, const QString& text);
    // The edit box shows this text, turns yellow, selects it all and takes the focus.
    void selectedTextShown(const QString& text);
    // The edit box shows the text of the row the grid moved to; the focus stays where it is.
    void selectedTextFollowed(const QString& text);

private:
    void setText(Text which, const QString& text);
    // The edit box shows the current row's fader number again (an undo changed it).
    void followCurrentRow();
    // Remembers the whole patch document for the desk's undo (before Default Patch).
    void rememberDocument();
    void reportLoadFailure(const QString& path, const FileFailure& failure);

    Console& console_;
    Dialogs& dialogs_;
    SharedFileDialog& fileDialog_;
    PatchTable table_;
    QString lblPatchName_;
    QString lblDate_;
    QString caption_ = QStringLiteral("SoftPatch");
    QString selectedText_;
    bool selectedYellow_ = false;
};

} // namespace lumi
