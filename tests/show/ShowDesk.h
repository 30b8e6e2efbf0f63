#pragma once
// A desk without windows for the show and patch tests: the console, the cue list, the
// soft patch and the show file, with scripted dialogs and a temporary folder.

#include "platform/ScriptedDialogs.h"
#include "platform/SharedFileDialog.h"
#include "show/CueStore.h"
#include "show/ShowFile.h"
#include "show/SoftPatch.h"
#include "state/Console.h"
#include "state/RunTexts.h"
#include "support/HeadlessDesk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace lumi {

struct ShowDesk : HeadlessDesk {
    explicit ShowDesk(int channels = 4) : HeadlessDesk(channels)
    {
        for (int i = 0; i < kNamedSubmasters; ++i)
            console.state().submasters[i].label = "Sub" + QString(" ") + QString::number(i + 1);
        files = std::make_unique<SharedFileDialog>(dialogs);
        patch = std::make_unique<SoftPatch>(console, dialogs, *files);
        patch->resetToDefault();
        show = std::make_unique<ShowFile>(console, *cues, *patch, dialogs, *files);
        show->now = [] { return QDateTime(QDate(2026, 12, 24), QTime(19, 30, 5)); };
    }
    QString path(const QString& name) const { return QDir(dir.path()).filePath(name); }
    static QByteArray read(const QString& p)
    {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void write(const QString& p, const QByteArray& bytes)
    {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    CueTable& table() { return cues->table(); }
    void addCue(const QString& number, const QString& fade, const QString& title, std::vector<QString> levels)
    {
        Cue c{number, fade, title, QList<QString>(levels.begin(), levels.end())};
        std::vector<Cue> all;
        for (int r = 1; r <= table().lastRow(); ++r)
            if (!table().cue(r).isEmpty())
                all.push_back(table().cue(r));
        all.push_back(c);
        table().setCues(std::move(all));
    }

    QTemporaryDir dir;
    std::unique_ptr<SharedFileDialog> files;
    std::unique_ptr<SoftPatch> patch;
    std::unique_ptr<ShowFile> show;
};

} // namespace lumi
