#pragma once
// The recovery copy. While the show has unsaved changes, the console keeps a copy of it
// and of the stage (both scenes' faders and cues, the crossfader and a running fade, the
// fade time, grand master, blackout and the submaster levels) in a file beside its
// settings, never over the show file. The copy is taken a few seconds after the last
// change (at the latest a few seconds after the first one, so a long fade is covered too):
// the console's thread only takes a cheap snapshot, and a worker thread turns it into text
// and writes it (temporary file, checked writes, sync, rename, sync of the folder).
//
// A normal quit and every saved show remove the copy. A copy found at start-up means the
// console did not end normally: the operator is asked whether to recover it. Yes puts the
// show and the stage back before the first mix; No starts as usual and keeps the copy
// aside (offered again at the next start) until the next save.
//
// File layout: the stage as lines of quoted fields, then the field "<SHOW>" and then the
// show exactly as a show file holds it.

#include "show/ShowFile.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace lumi {

class Console;
class CueStore;
class Dialogs;
class Playback;
class RunTexts;

struct StageData {
    QString showPath;      // the show file the changes belong to (empty: a new show)
    int numChannels = 0;
    std::vector<int16_t> sliders; // 2 x numChannels positions: Scene A, then Scene B
    int16_t xfader = 0;
    int16_t grandMaster = 0;
    int16_t blackout = 0;
    int16_t fadeState = 0;
    int32_t fadeTimeMs = 0;
    int32_t fadeElapsedMs = 0;
    QString previousCue;
    // The run console's fade time box, both scenes' cue numbers and names.
    std::array<QString, 5> runTexts;
    std::vector<int16_t> subLevels;                // the first numSubmasters
    std::vector<std::vector<int16_t>> subContents; // numChannels levels each
};

struct RecoveryCopy {
    StageData stage;
    ShowData show;
};

// The text of a recovery copy. Touches nothing but the copy: safe on any thread.
QString recoveryFileText(const RecoveryCopy& copy);
// Its bytes as the file holds them (UTF-8), made straight from the copy: the same bytes as
// recoveryFileText(copy).toUtf8(), in a fraction of the time. What the worker writes.
QByteArray recoveryFileBytes(const RecoveryCopy& copy);
// Splits a recovery copy into the stage and the show file text; false with the reason.
bool parseRecoveryFile(const QString& text, StageData* stage, QString* showText, QString* reason);

class Recovery : public QObject {
    Q_OBJECT
public:
    Recovery(Console& console, CueStore& cues, RunTexts& texts, Playback& playback, ShowFile& showFile,
             Dialogs& dialogs, QString folder, QObject* parent = nullptr);
    // Finishes what the worker was given (a crash would not), then stops it.
    ~Recovery() override;

    // The copy of the running console, and a copy the operator declined at start-up.
    QString copyPath() const;
    QString keptPath() const;

    // Quiet time after the last change before a copy is taken, and the longest a change
    // waits while changes keep coming (a fade).
    int quietMs = 2000;
    int longestWaitMs = 5000;

    // Start-up: offers a copy left by a console that did not end normally (asked once per
    // process). True when the operator took it: the show and the stage are on the desk.
    bool offerAtStart();
    // A show file was written: neither copy is needed any more.
    void showSaved();
    // The console quits normally: the copy goes; waits (bounded) until it is gone.
    void endSession();
    // Takes the copy now when the show is modified (or removes it when it is not), without
    // waiting for the quiet time.
    void takeCopyNow();
    // Waits (bounded) until the worker has done everything it was given.
    bool waitUntilIdle(int timeoutMs);

    // The copy of the desk as it stands (console thread).
    RecoveryCopy snapshot();
    // Puts a copy's show and stage on the desk; false with the reason.
    bool restore(const QString& text, QString* reason);

    // Copies written so far, and how long the worker took for the last (text and file).
    int copiesWritten() const { return written_.load(); }
    double lastWriteMs() const { return lastWriteUs_.load() / 1000.0; }
    // Of that, the time to make the text (the rest went to the disk).
    double lastTextMs() const { return lastTextUs_.load() / 1000.0; }
    // The worker's processor time for the last copy (its wall time on a busy machine is longer).
    double lastWriteCpuMs() const { return lastWriteCpuUs_.load() / 1000.0; }

signals:
    // A copy reached the disk (or failed: ok false); emitted on the console's thread.
    void copyWritten(bool ok);

private:
    struct Job {
        enum Kind { Write, Remove } kind = Write;
        std::shared_ptr<const RecoveryCopy> copy; // Write
        QString path;                             // Remove
    };
    void changed();
    void cueTextsChanged() { cuesCurrent_ = false; }
    void timeout();
    void enqueue(Job job);
    void run();
    void finished(bool ok, const QString& reason);

    Console& console_;
    CueStore& cues_;
    RunTexts& texts_;
    Playback& playback_;
    ShowFile& showFile_;
    Dialogs& dialogs_;
    QString folder_;

    QTimer timer_;
    QElapsedTimer clock_;
    qint64 lastChange_ = 0;
    qint64 firstPending_ = 0;
    bool pending_ = false;
    bool offered_ = false;
    bool ended_ = false;
    bool copyOnDisk_ = false;
    bool failing_ = false;
    std::shared_ptr<const std::vector<Cue>> cues_snapshot_;
    bool cuesCurrent_ = false;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Job> jobs_;
    bool busy_ = false;
    bool stop_ = false;
    std::atomic<int> written_{0};
    std::atomic<qint64> lastWriteUs_{0};
    std::atomic<qint64> lastTextUs_{0};
    std::atomic<qint64> lastWriteCpuUs_{0};
    std::thread worker_;
};

} // namespace lumi
