#pragma once
// Show files: everything the operator builds for a performance (channel labels,
// submasters, the cue list and the patch file it names) written to and read from a
// "*.shw" file, and the File menu's Open Show and Save Show and Settings' Name of Show.

#include "show/CueTable.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace lumi {

class Console;
class CueStore;
class Dialogs;
class SharedFileDialog;
class SoftPatch;
struct FileFailure;

// The first field of a show file, "Lumivardenix Version 1.6" for this release.
QString showFileHeader();

// Everything a show file holds, taken from the desk at one moment. The cue rows are shared,
// not copied, so a snapshot can be kept and written out on another thread.
struct ShowData {
    QString showName;
    QString when; // the date and time written into line 2
    int numChannels = 0;
    QString patchPath;
    std::vector<QString> labels; // faders 1..numChannels
    struct Sub {
        QString label;
        double scene = 0;
        int16_t level = 0;
        int16_t independent = 0;
        int16_t ltp = 0;
    };
    std::vector<Sub> submasters; // the first numSubmasters
    std::shared_ptr<const std::vector<Cue>> cues; // rows 1..R of the cue list
};

// The text of a show file for the snapshot. Touches nothing but the snapshot: safe on
// any thread.
QString showFileText(const ShowData& show);
// The bytes of that text as the file holds them (UTF-8), made straight from the snapshot:
// the same bytes as showFileText(show).toUtf8(), in a fraction of the time.
QByteArray showFileBytes(const ShowData& show);
// The same, appended to `out`.
void appendShowFileBytes(QByteArray& out, const ShowData& show);

class ShowFile : public QObject {
    Q_OBJECT
public:
    ShowFile(Console& console, CueStore& cues, SoftPatch& patch, Dialogs& dialogs, SharedFileDialog& fileDialog,
             QObject* parent = nullptr);

    // Reads a show file; asks "Save changes first?" when the show is modified. The whole file
    // is read and checked first: on a failure (reported to the operator) the show on the
    // desk, its name and its path stay as they were. True when the show was loaded.
    bool loadShow(const QString& path);
    // Writes the show to path, leaving any old file whole until the new one is complete.
    // False when it could not be written (the operator has been told).
    bool saveShow(const QString& path);
    // The channel count a show file asks for; -1 when it cannot be read as a show.
    static int channelsOf(const QString& path);
    // Reads a show from the text of a show file, as loadShow does once the file is read;
    // path is where the show belongs (its patch file is looked for beside it). Asks nothing.
    bool loadShowText(QString content, const QString& path);
    // Copies the levels of each submaster's cue into its contents.
    void loadSubmasterScenes();

    // The show on the desk now. With cues given, those rows stand for the cue list (a
    // snapshot taken earlier that is known to be current); otherwise the rows are copied.
    ShowData showData(const QString& when, std::shared_ptr<const std::vector<Cue>> cues = {}) const;
    // The cue list's rows, copied.
    std::shared_ptr<const std::vector<Cue>> copyCues() const;

    // File > Save Show: the path written, or the empty text when nothing was written (the
    // dialog was cancelled, or the write failed); the show then stays modified.
    QString mnuSaveShow_Click();
    // File > Save Show As: always asks for the file; the file written becomes the show's
    // file (the next start opens it). The path written, or the empty text.
    QString mnuSaveShowAs_Click();
    // File > Open Show.
    void mnuOpenShow_Click();
    // File > New Show: after "Save changes first?", an empty show with no file: no cues,
    // channel labels 1..n, sixteen fresh submasters, both scenes at zero. The soft patch and
    // its file stay, as the rig does.
    void mnuNewShow_Click();
    // Settings > Name of Show.
    void mnuSetShowName_Click();

    // The clock of the date and time written into a show (tests set their own).
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    // Runs after every show file written (path): a recovery copy is no longer needed.
    std::function<void(const QString& path)> saved;
    // Runs after New Show has put the empty show on the desk.
    std::function<void()> newShowReady;

signals:
    // A show was loaded from or saved to this file: it is the one to open at the next start.
    void showFileChanged(const QString& path);

private:
    // "Save changes first?" when the show is modified; false when the operator answered Yes
    // and the show was not saved.
    bool askToSave();
    void reportLoadFailure(const QString& path, const FileFailure& failure);

    Console& console_;
    CueStore& cues_;
    SoftPatch& patch_;
    Dialogs& dialogs_;
    SharedFileDialog& fileDialog_;
};

} // namespace lumi
