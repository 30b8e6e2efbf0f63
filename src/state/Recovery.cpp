#include "state/Recovery.h"

#include "platform/Dialogs.h"
#include "show/CueStore.h"
#include "show/QuotedFields.h"
#include "show/SaveTime.h"
#include "state/Console.h"
#include "state/Numbers.h"
#include "state/Playback.h"
#include "state/RunTexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace lumi {

namespace {

const QString kRecoveryHeader = QStringLiteral("Lumivardenix Recovery 1");
const QString kShowMarker = QStringLiteral("<SHOW>");
const QString kCrLf = QStringLiteral("\r\n");
constexpr RunTexts::Field kStageTexts[5] = {RunTexts::Rate, RunTexts::SceneA, RunTexts::SceneB, RunTexts::SceneNameA,
                                            RunTexts::SceneNameB};

qint64 threadCpuUs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<qint64>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// Number fields of a line, laid down in place: at most six characters and a comma per
// number, then CR LF. Into text (QString) or straight into the file's bytes (QByteArray).
template <typename Buffer, typename Char>
void appendNumbersTo(Buffer& out, const std::vector<int16_t>& values, int count)
{
    const qsizetype at = out.size();
    const qsizetype most = static_cast<qsizetype>(count) * 7 + 2;
    if (out.capacity() < at + most)
        out.reserve(std::max(2 * out.capacity(), at + most));
    out.resize(at + most);
    auto* const begin = out.data() + at;
    auto* p = begin;
    const int have = static_cast<int>(values.size());
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            *p++ = Char(',');
        int v = i < have ? values[i] : 0;
        if (v < 0) {
            *p++ = Char('-');
            v = -v;
        }
        // At most five digits (16-bit values), written from the right.
        char digits[5];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v > 0);
        while (n > 0)
            *p++ = Char(digits[--n]);
    }
    *p++ = Char('\r');
    *p++ = Char('\n');
    out.resize(at + (p - begin));
}

void appendNumbers(QString& out, const std::vector<int16_t>& values, int count)
{
    appendNumbersTo<QString, QLatin1Char>(out, values, count);
}

void appendNumberBytes(QByteArray& out, const std::vector<int16_t>& values, int count)
{
    appendNumbersTo<QByteArray, char>(out, values, count);
}

bool readInt(FieldReader& reader, int low, int high, int* value)
{
    QString field;
    if (!reader.next(&field))
        return false;
    bool ok = false;
    const int v = field.trimmed().toInt(&ok);
    if (!ok || v < low || v > high)
        return false;
    *value = v;
    return true;
}

bool readInt16(FieldReader& reader, int low, int high, int16_t* value)
{
    int v = 0;
    if (!readInt(reader, low, high, &v))
        return false;
    *value = static_cast<int16_t>(v);
    return true;
}

} // namespace

namespace {
QString recoveryHead(const StageData& st);
}

QString recoveryFileText(const RecoveryCopy& copy)
{
    const StageData& st = copy.stage;
    const int n = st.numChannels;
    QString out;
    out.reserve(4096 + n * 8 * (2 + static_cast<int>(st.subContents.size())));
    out += recoveryHead(st);
    appendNumbers(out, st.sliders, 2 * n);
    out += QString::number(st.subLevels.size()) + kCrLf;
    if (!st.subLevels.empty())
        appendNumbers(out, st.subLevels, static_cast<int>(st.subLevels.size()));
    for (size_t j = 0; j < st.subLevels.size(); ++j)
        appendNumbers(out, j < st.subContents.size() ? st.subContents[j] : std::vector<int16_t>{}, n);
    out += quotedField(kShowMarker) + kCrLf;
    out += showFileText(copy.show);
    return out;
}

namespace {
// Everything of a recovery copy before its submaster levels: header, stage line, run texts.
QString recoveryHead(const StageData& st)
{
    QString out;
    out += quotedField(kRecoveryHeader) + kCrLf;
    out += quotedField(st.showPath) + QLatin1Char(',') + QString::number(st.numChannels) + QLatin1Char(',')
           + QString::number(st.xfader) + QLatin1Char(',') + QString::number(st.grandMaster) + QLatin1Char(',')
           + QString::number(st.blackout) + QLatin1Char(',') + QString::number(st.fadeState) + QLatin1Char(',')
           + QString::number(st.fadeTimeMs) + QLatin1Char(',') + QString::number(st.fadeElapsedMs) + QLatin1Char(',')
           + quotedField(st.previousCue) + kCrLf;
    for (size_t f = 0; f < st.runTexts.size(); ++f) {
        if (f > 0)
            out += QLatin1Char(',');
        out += quotedField(st.runTexts[f]);
    }
    out += kCrLf;
    return out;
}
} // namespace

QByteArray recoveryFileBytes(const RecoveryCopy& copy)
{
    const StageData& st = copy.stage;
    const int n = st.numChannels;
    const size_t rows = copy.show.cues ? std::max<size_t>(copy.show.cues->size(), 1) : 1;
    QByteArray out;
    // The stage's numbers, then the show's rows at about four bytes a cell.
    out.reserve(4096 + static_cast<qsizetype>(n) * 7 * (2 + static_cast<qsizetype>(st.subContents.size()))
                + static_cast<qsizetype>(rows) * (n + 3) * 6);
    out += recoveryHead(st).toUtf8();
    appendNumberBytes(out, st.sliders, 2 * n);
    out += QByteArray::number(static_cast<qulonglong>(st.subLevels.size())) + "\r\n";
    if (!st.subLevels.empty())
        appendNumberBytes(out, st.subLevels, static_cast<int>(st.subLevels.size()));
    static const std::vector<int16_t> none;
    for (size_t j = 0; j < st.subLevels.size(); ++j)
        appendNumberBytes(out, j < st.subContents.size() ? st.subContents[j] : none, n);
    out += quotedField(kShowMarker).toUtf8() + "\r\n";
    appendShowFileBytes(out, copy.show);
    return out;
}

bool parseRecoveryFile(const QString& text, StageData* stage, QString* showText, QString* reason)
{
    FieldReader reader(text);
    StageData st;
    QString field;
    auto fail = [&](const QString& why) {
        *reason = why;
        return false;
    };
    if (!reader.next(&field) || field != kRecoveryHeader)
        return fail(QStringLiteral("it is not a recovery copy of this console"));
    int n = 0;
    if (!reader.next(&st.showPath) || !readInt(reader, 1, kMaxChannels, &n) || !readInt16(reader, 0, 255, &st.xfader)
        || !readInt16(reader, 0, 255, &st.grandMaster) || !readInt16(reader, -1, 0, &st.blackout)
        || !readInt16(reader, 0, 2, &st.fadeState) || !readInt(reader, 0, INT32_MAX, &st.fadeTimeMs)
        || !readInt(reader, 0, INT32_MAX, &st.fadeElapsedMs) || !reader.next(&st.previousCue))
        return fail(QStringLiteral("its stage line is damaged"));
    st.numChannels = n;
    for (QString& t : st.runTexts)
        if (!reader.next(&t))
            return fail(QStringLiteral("its run console texts are damaged"));
    st.sliders.resize(2 * n);
    for (int16_t& v : st.sliders)
        if (!readInt16(reader, 0, 100, &v))
            return fail(QStringLiteral("its fader positions are damaged"));
    int subs = 0;
    if (!readInt(reader, 0, kSubmasterSlots, &subs))
        return fail(QStringLiteral("its submasters are damaged"));
    st.subLevels.resize(subs);
    for (int16_t& v : st.subLevels)
        if (!readInt16(reader, 0, 255, &v))
            return fail(QStringLiteral("its submaster levels are damaged"));
    st.subContents.assign(subs, std::vector<int16_t>(n));
    for (auto& contents : st.subContents)
        for (int16_t& v : contents)
            if (!readInt16(reader, -32768, 32767, &v))
                return fail(QStringLiteral("its submaster contents are damaged"));
    if (!reader.next(&field) || field != kShowMarker)
        return fail(QStringLiteral("it holds no show"));
    *showText = text.mid(reader.position());
    *stage = std::move(st);
    return true;
}

Recovery::Recovery(Console& console, CueStore& cues, RunTexts& texts, Playback& playback, ShowFile& showFile,
                   Dialogs& dialogs, QString folder, QObject* parent)
    : QObject(parent),
      console_(console),
      cues_(cues),
      texts_(texts),
      playback_(playback),
      showFile_(showFile),
      dialogs_(dialogs),
      folder_(std::move(folder))
{
    clock_.start();
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &Recovery::timeout);

    // Every change of the show or the stage. A fade tick mixes too, so a running fade
    // keeps the copy coming at the longest wait.
    connect(&console_, &Console::levelsUpdated, this, &Recovery::changed);
    connect(&console_, &Console::channelLabelChanged, this, &Recovery::changed);
    connect(&console_, &Console::submastersChanged, this, &Recovery::changed);
    connect(&console_, &Console::submasterFlagsChanged, this, &Recovery::changed);
    connect(&texts_, &RunTexts::textChanged, this, [this](RunTexts::Field f) {
        if (f != RunTexts::Time && f != RunTexts::Status)
            changed();
    });
    connect(&cues_, &CueStore::textChanged, this, &Recovery::changed);
    // The cue rows are copied again only when a cell's text changed or rows came or went;
    // the tint of a loaded cue is no change of the show.
    const CueTable& table = cues_.table();
    connect(&table, &CueTable::dataChanged, this, [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
        if (!roles.isEmpty() && !roles.contains(Qt::DisplayRole) && !roles.contains(Qt::EditRole))
            return;
        cueTextsChanged();
        changed();
    });
    for (auto signal : {&CueTable::rowsInserted, &CueTable::rowsRemoved})
        connect(&table, signal, this, [this] { cueTextsChanged(); changed(); });
    connect(&table, &CueTable::modelReset, this, [this] { cueTextsChanged(); changed(); });
    connect(&table, &CueTable::layoutChanged, this, [this] { cueTextsChanged(); changed(); });

    worker_ = std::thread([this] { run(); });
}

Recovery::~Recovery()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

QString Recovery::copyPath() const { return QDir(folder_).filePath(QStringLiteral("recovery.lrc")); }
QString Recovery::keptPath() const { return QDir(folder_).filePath(QStringLiteral("recovery-declined.lrc")); }

void Recovery::changed()
{
    if (ended_)
        return;
    const qint64 now = clock_.elapsed();
    if (!pending_) {
        pending_ = true;
        firstPending_ = now;
    }
    lastChange_ = now;
    if (!timer_.isActive())
        timer_.start(quietMs);
}

void Recovery::timeout()
{
    if (ended_ || !pending_)
        return;
    const qint64 now = clock_.elapsed();
    const qint64 quietLeft = quietMs - (now - lastChange_);
    const qint64 waitLeft = longestWaitMs - (now - firstPending_);
    if (quietLeft > 0 && waitLeft > 0) {
        timer_.start(static_cast<int>(std::min(quietLeft, waitLeft)));
        return;
    }
    takeCopyNow();
}

void Recovery::takeCopyNow()
{
    if (ended_)
        return;
    pending_ = false;
    timer_.stop();
    if (console_.state().showModified != kTrue) {
        if (copyOnDisk_) {
            enqueue({Job::Remove, {}, copyPath()});
            copyOnDisk_ = false;
        }
        return;
    }
    enqueue({Job::Write, std::make_shared<const RecoveryCopy>(snapshot()), {}});
    copyOnDisk_ = true;
}

RecoveryCopy Recovery::snapshot()
{
    const ConsoleState& s = console_.state();
    RecoveryCopy copy;
    if (!cuesCurrent_ || !cues_snapshot_) {
        cues_snapshot_ = showFile_.copyCues();
        cuesCurrent_ = true;
    }
    // The show keeps the date of its last save.
    copy.show = showFile_.showData(cues_.text(CueStore::Text::ShowDate), cues_snapshot_);
    StageData& st = copy.stage;
    st.showPath = s.currentShow;
    st.numChannels = s.numChannels;
    st.sliders = s.sliderChan;
    st.xfader = s.xfader;
    st.grandMaster = s.grandMaster;
    st.blackout = s.blackout;
    st.fadeState = playback_.fading() ? s.fadeState : 0;
    st.fadeTimeMs = s.fadeTimeMs;
    st.fadeElapsedMs = s.fadeElapsedMs;
    st.previousCue = s.previousCue;
    for (size_t f = 0; f < st.runTexts.size(); ++f)
        st.runTexts[f] = texts_.text(kStageTexts[f]);
    const int subs = std::clamp<int>(s.numSubmasters, 0, kSubmasterSlots);
    st.subLevels.resize(subs);
    st.subContents.resize(subs);
    for (int j = 0; j < subs; ++j) {
        st.subLevels[j] = s.submasters[j].level;
        st.subContents[j].assign(s.submasters[j].contents.begin(), s.submasters[j].contents.begin() + s.numChannels);
    }
    return copy;
}

void Recovery::enqueue(Job job)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A newer copy replaces one that has not been started.
        if (job.kind == Job::Write && !jobs_.empty() && jobs_.back().kind == Job::Write)
            jobs_.back() = std::move(job);
        else
            jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void Recovery::run()
{
    // The copy gives way to the console's thread and the output: the worker runs at a lower
    // priority (a thread's own nice value; failing that, it runs as it is).
    (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 10);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
        if (jobs_.empty()) {
            if (stop_)
                return;
            continue;
        }
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        busy_ = true;
        lock.unlock();

        bool ok = true;
        QString reason;
        if (job.kind == Job::Write) {
            const auto started = std::chrono::steady_clock::now();
            const qint64 cpuStarted = threadCpuUs();
            QDir().mkpath(folder_);
            const QByteArray bytes = recoveryFileBytes(*job.copy);
            lastTextUs_ = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started)
                              .count();
            ok = writeFileSafely(copyPath(), bytes, &reason);
            job.copy.reset(); // the snapshot's strings go here, not on the console's thread
            lastWriteUs_ = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started)
                               .count();
            lastWriteCpuUs_ = threadCpuUs() - cpuStarted;
            if (ok)
                ++written_;
            QMetaObject::invokeMethod(this, [this, ok, reason] { finished(ok, reason); }, Qt::QueuedConnection);
        } else if (QFile::exists(job.path) && !QFile::remove(job.path)) {
            // A copy that cannot be removed is offered at the next start; nothing is lost.
        }

        lock.lock();
        busy_ = false;
        if (jobs_.empty())
            idle_.notify_all();
    }
}

void Recovery::finished(bool ok, const QString& reason)
{
    // One message per run of failures, not one per copy.
    if (!ok && !failing_)
        dialogs_.message(QStringLiteral("The recovery copy could not be written to ")
                         + QDir::toNativeSeparators(copyPath()) + QStringLiteral(": ") + reason
                         + QStringLiteral(". Save the show to keep its changes."));
    failing_ = !ok;
    emit copyWritten(ok);
}

bool Recovery::waitUntilIdle(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return idle_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return jobs_.empty() && !busy_; });
}

void Recovery::showSaved()
{
    pending_ = false;
    timer_.stop();
    copyOnDisk_ = false;
    enqueue({Job::Remove, {}, copyPath()});
    enqueue({Job::Remove, {}, keptPath()});
}

void Recovery::endSession()
{
    ended_ = true;
    pending_ = false;
    timer_.stop();
    copyOnDisk_ = false;
    enqueue({Job::Remove, {}, copyPath()});
    waitUntilIdle(10000);
}

bool Recovery::offerAtStart()
{
    if (offered_)
        return false;
    offered_ = true;
    const QString live = copyPath();
    const QString kept = keptPath();
    const QString path = QFile::exists(live) ? live : QFile::exists(kept) ? kept : QString();
    if (path.isEmpty())
        return false;
    const QString when = saveTimeText(QFileInfo(path).lastModified());
    const QString question =
        path == live ? QStringLiteral("Lumivardenix did not shut down normally, and the show had unsaved changes. "
                                      "Recover the show and the stage as they were at ")
                           + when + QStringLiteral("?")
                     : QStringLiteral("A recovery copy of unsaved changes from ") + when
                           + QStringLiteral(" is still kept (it was not recovered at an earlier start). Recover the "
                                            "show and the stage as they were then?");
    const Reply reply = dialogs_.message(question, Buttons::YesNo, QStringLiteral("Recover Show"));
    // A declined copy is kept aside until the next save, and offered again at the next start.
    auto keepAside = [&] {
        if (path == live) {
            QFile::remove(kept);
            QFile::rename(live, kept);
        }
    };
    if (reply != Reply::Yes) {
        keepAside();
        return false;
    }
    // Read as a show file is: a regular file only, whole, within the size of any show.
    QString text;
    FileFailure failure;
    QString reason;
    bool restored = false;
    if (!readFieldFile(path, &text, &failure))
        reason = failure.description;
    else
        restored = restore(text, &reason);
    if (!restored) {
        keepAside();
        dialogs_.message(QStringLiteral("The recovery copy ") + QDir::toNativeSeparators(path)
                         + QStringLiteral(" could not be read: ") + reason
                         + QStringLiteral(". The console starts with the show from its file; the copy is kept as ")
                         + QDir::toNativeSeparators(kept) + QStringLiteral("."));
        return false;
    }
    // The recovered show has unsaved changes: the running console keeps its own copy.
    copyOnDisk_ = path == live;
    changed();
    return true;
}

bool Recovery::restore(const QString& text, QString* reason)
{
    StageData st;
    QString showText;
    if (!parseRecoveryFile(text, &st, &showText, reason))
        return false;
    ConsoleState& s = console_.state();
    console_.holdMixes();
    if (!showFile_.loadShowText(std::move(showText), st.showPath)) {
        console_.releaseMixes();
        *reason = QStringLiteral("the show in it is damaged");
        return false;
    }
    s.currentShow = st.showPath;
    const int n = std::min<int>(st.numChannels, s.numChannels);
    for (int i = 0; i < n; ++i) {
        console_.setSlider(i, st.sliders[i]);
        console_.setSlider(s.numChannels + i, st.sliders[st.numChannels + i]);
    }
    for (size_t f = 0; f < st.runTexts.size(); ++f)
        texts_.set(kStageTexts[f], st.runTexts[f]);
    const int subs = std::min<int>(static_cast<int>(st.subLevels.size()), s.numSubmasters);
    for (int j = 0; j < subs; ++j) {
        std::copy(st.subContents[j].begin(), st.subContents[j].begin() + n, s.submasters[j].contents.begin());
        console_.setSubmasterLevel(j, st.subLevels[j]);
    }
    console_.notifySubmastersChanged();
    console_.setCrossfader(st.xfader);
    console_.setGrandMaster(st.grandMaster);
    console_.setBlackout(st.blackout != kFalse);
    s.previousCue = st.previousCue;
    s.showModified = kTrue;
    if (st.fadeState == 1 || st.fadeState == 2)
        playback_.resumeFade(st.fadeState, st.fadeTimeMs, st.fadeElapsedMs);
    console_.releaseMixes();
    console_.updateLevels();
    return true;
}

} // namespace lumi
