// The show file's bytes are made straight from the snapshot (not through a text and its
// UTF-8 conversion): they must be exactly the bytes of the text, and read back as the show.

#include "ShowDesk.h"

#include "show/SaveTime.h"
#include "state/Recovery.h"

#include <gtest/gtest.h>

using namespace lumi;

namespace {

Cue cueOf(const QString& number, const QString& fade, const QString& title, QList<QString> levels)
{
    return Cue{number, fade, title, std::move(levels)};
}

struct BytesCase {
    const char* name;
    std::vector<Cue> cues; // empty: a list without cues
    QString label;         // of fader 2
    QString showName;
};

std::vector<BytesCase> bytesCases()
{
    const QString grinning = QString::fromUtf8("\xF0\x9F\x98\x80"); // a pair of UTF-16 units
    const QString lone(QChar(0xD800));                               // half of a pair
    return {
        {"no cues", {}, "Front", "Plain"},
        {"plain rows, cells missing", {cueOf("1", "3", "Open", {"100", "50"}), cueOf("2.5", "", "", {"7"})}, "B", "S"},
        {"letters beyond ASCII",
         {cueOf("1", "3", QString::fromUtf8("Caf\xC3\xA9 \xE2\x82\xAC"), {"10", "20", "30", "40"}),
          cueOf("2", "1", "ok", {QString::fromUtf8("\xC3\xA9"), "5", "", "1"})},
         QString::fromUtf8("\xC3\x9C" "ber"), QString::fromUtf8("Th\xC3\xA9\xC3\xA2tre")},
        {"quotes and line breaks",
         {cueOf("1", "3", "say \"go\"", {"1", "2", "3", "4"}), cueOf("2", "3", "two\nlines", {"a\r\nb", "", "", ""}),
          cueOf("3", "3", "cr\ronly", {"5", "5", "5", "5"})},
         "two\nlines", "Quote \" in name"},
        {"pairs and halves", {cueOf("1", "3", grinning + lone, {grinning, "1", lone, "2"})}, grinning, lone},
    };
}

ShowData snapshotOf(ShowDesk& d, const BytesCase& c)
{
    d.console.setChannelLabel(1, c.label);
    d.cues->setText(CueStore::Text::ShowName, c.showName);
    if (!c.cues.empty())
        d.table().setCues(c.cues);
    return d.show->showData(QStringLiteral("24.12.2026 19:30:05"));
}

} // namespace

TEST(ShowFileBytes, AreTheBytesOfTheShowTextAndReadBackAsTheShow)
{
    for (const BytesCase& c : bytesCases()) {
        SCOPED_TRACE(c.name);
        ShowDesk d;
        const ShowData show = snapshotOf(d, c);
        const QByteArray bytes = showFileBytes(show);
        EXPECT_EQ(bytes, showFileText(show).toUtf8());

        // Saved (the save writes these bytes) and opened on another desk: the same cells.
        ASSERT_TRUE(d.show->saveShow(d.path("bytes.shw")));
        EXPECT_EQ(ShowDesk::read(d.path("bytes.shw")), showFileText(d.show->showData(saveTimeText(d.show->now()))).toUtf8());
        ShowDesk e;
        ASSERT_TRUE(e.show->loadShow(d.path("bytes.shw")));
        EXPECT_EQ(e.table().lastRow(), d.table().lastRow());
        for (int r = 1; r <= d.table().lastRow(); ++r)
            for (int col = 0; col < d.table().columns(); ++col) {
                const QString cell = d.table().cell(r, col);
                // Quotes, line breaks and half pairs have their own ways through a file.
                if (cell.contains(QLatin1Char('"')) || cell.contains(QLatin1Char('\n')) || cell.contains(QLatin1Char('\r'))
                    || cell.contains(QChar(0xD800)))
                    continue;
                EXPECT_EQ(e.table().cell(r, col), cell) << r << "," << col;
            }
    }
}

TEST(ShowFileBytes, RecoveryCopyBytesAreTheBytesOfItsText)
{
    for (const BytesCase& c : bytesCases()) {
        SCOPED_TRACE(c.name);
        ShowDesk d;
        RecoveryCopy copy;
        copy.show = snapshotOf(d, c);
        StageData& st = copy.stage;
        st.showPath = QString::fromUtf8("/shows/\xC3\xA9t\xC3\xA9.shw");
        st.numChannels = 4;
        st.sliders = {0, 100, 55, 7, 1, 2, 3, 99};
        st.xfader = 255;
        st.grandMaster = 12;
        st.blackout = -1;
        st.fadeState = 2;
        st.fadeTimeMs = 2147483647;
        st.fadeElapsedMs = 0;
        st.previousCue = c.showName;
        st.runTexts = {"2.5", "1", "2", c.label, ""};
        st.subLevels = {0, 255, 128};
        st.subContents = {{0, 100, -32768, 32767}, {}, {5, 10}};
        const QByteArray bytes = recoveryFileBytes(copy);
        EXPECT_EQ(bytes, recoveryFileText(copy).toUtf8());

        StageData back;
        QString showText, reason;
        ASSERT_TRUE(parseRecoveryFile(QString::fromUtf8(bytes), &back, &showText, &reason)) << reason.toStdString();
        EXPECT_EQ(back.sliders, st.sliders);
        EXPECT_EQ(back.subContents[0], st.subContents[0]);
        EXPECT_EQ(back.subContents[1], (std::vector<int16_t>{0, 0, 0, 0}));
        EXPECT_EQ(back.subContents[2], (std::vector<int16_t>{5, 10, 0, 0}));
        EXPECT_EQ(showText.toUtf8(), showFileBytes(copy.show));
    }
}
