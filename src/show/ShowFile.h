#pragma once
// Show files: everything the operator builds for a performance (channel labels,
// submasters, the cue list and the patch file it names) written to and read from a
// "*.shw" file, and the File menu's Open Show and Save Show and Settings' Name of Show.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>

namespace lumi {

class Console;
class CueStore;
class Dialogs;
class SharedFileDialog;
class SoftPatch;
struct FileFailure;

// The first field of a show file, "Lumivardenix Version 1.6" for this release.
QString showFileHeader();

class ShowFile : public QObject {
    Q_OBJECT
public:
    ShowFile(Console& console, CueStore& cues, SoftPatch& patch, Dialogs& dialogs, SharedFileDialog& fileDialog,
             QObject* parent = nullptr);

    // Reads a show file; asks "Save changes first?" when the show is modified. Failures are
    // reported to the operator; what was read before a failure stays. True when the whole
    // show was read.
    bool loadShow(const QString& path);
    // Writes the show to path, leaving any old file whole until the new one is complete.
    // False when it could not be written (the operator has been told).
    bool saveShow(const QString& path);
    // Copies the levels of each submaster's cue into its contents.
    void loadSubmasterScenes();

    // File > Save Show: the path written, or the empty text when nothing was written (the
    // dialog was cancelled, or the write failed); the show then stays modified.
    QString mnuSaveShow_Click();
    // File > Open Show.
    void mnuOpenShow_Click();
    // Settings > Name of Show.
    void mnuSetShowName_Click();

    // The clock of the date and time written into a show (tests set their own).
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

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
