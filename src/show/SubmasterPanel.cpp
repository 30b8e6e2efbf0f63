/*
 * Turns the submaster window's clicks, fader moves and dialogs into changes on the console's
 * submaster state, and works out strip paging from the window width. Strips are mapped to
 * submasters through submasterOf. Flash buttons keep two maps: the strip held down to its
 * submaster, and the submaster to the level it had before its first flash, so several strips can
 * hold one submaster. Setup edits (label, cue, Independent, LTP) are recorded for undo through
 * rememberSubmaster before they change, and the fader level is not part of what is recorded.
 */
#include "show/SubmasterPanel.h"

#include "platform/Dialogs.h"
#include "show/CueStore.h"
#include "state/Console.h"
#include "state/Numbers.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace lumi {

SubmasterPanel::SubmasterPanel(Console& console, CueStore& cues, Dialogs& dialogs, QObject* parent)
    : QObject(parent), console_(console), cues_(cues), dialogs_(dialogs)
{
}

int SubmasterPanel::stripsPerPage(double windowWidthTwips)
{
    // Narrow windows are treated as kMinWidth wide, then 500 twips are taken off before dividing
    // by the strip pitch and rounding down.
    const double w = std::max(windowWidthTwips, kMinWidth);
    return static_cast<int>(std::floor((w - 500) / kStripPitch));
}

std::vector<SubmasterTab> SubmasterPanel::pageTabs(int numSubmasters, int stripsPerPage)
{
    std::vector<SubmasterTab> tabs;
    // A step of at least 1 stops a zero or negative strip count from looping forever.
    const int step = std::max(1, stripsPerPage);
    for (int first = 1; first <= numSubmasters; first += step) {
        const int last = std::min(first + step - 1, numSubmasters);
        // For example, 20 submasters at 8 per page give "1-8" with key T1, "9-16" with key T9 and
        // "17-20" with key T17.
        tabs.push_back({QStringLiteral("%1-%2").arg(first).arg(last), QStringLiteral("T%1").arg(first)});
    }
    return tabs;
}

int SubmasterPanel::pageOffsetOfKey(const QString& key)
{
    // The digits after the key's first character, minus one, so "T9" gives offset 8. A key with no
    // number gives -1, which is raised to 0.
    const int offset = toInt16(numericValue(key.mid(1)) - 1);
    return std::max(offset, 0);
}

int SubmasterPanel::pageOffset() const { return console_.state().pageOffset; }

void SubmasterPanel::setPageOffset(int offset)
{
    // Held between 0 and the last slot, and pageChanged is emitted only when the offset actually
    // moves.
    const auto clamped = static_cast<int16_t>(std::clamp(offset, 0, kSubmasterSlots - 1));
    if (clamped == console_.state().pageOffset)
        return;
    console_.state().pageOffset = clamped;
    emit pageChanged(clamped);
}

QString SubmasterPanel::sceneText(double scene) { return plainText(scene); }

QString SubmasterPanel::levelText(int level, bool dmx)
{
    // In percent mode, 255 shows as 100 and 128 as 50, since 128/2.55 is about 50.2.
    return QString::number(dmx ? level : static_cast<int>(nearest(level / 2.55)));
}

void SubmasterPanel::faderMoved(int strip, int position)
{
    // The slider runs top-down, so position 0 is full (255) and position 255 is zero.
    console_.setSubmasterLevel(submasterOf(strip), 255 - std::clamp(position, 0, 255));
}

void SubmasterPanel::fullClick(int strip) { console_.setSubmasterLevel(submasterOf(strip), 255); }
void SubmasterPanel::zeroClick(int strip) { console_.setSubmasterLevel(submasterOf(strip), 0); }

void SubmasterPanel::flashDown(int strip)
{
    if (flashStrip_.count(strip))
        return; // already held
    const int s = submasterOf(strip);
    if (s < 0 || s >= kSubmasterSlots)
        return;
    flashStrip_[strip] = s;
    // Only the first flash of a submaster saves its level. A second strip flashing the same
    // submaster keeps the original level to return to.
    if (!flashSave_.count(s))
        flashSave_[s] = console_.state().submasters[s].level;
    console_.setSubmasterLevel(s, 255);
}

void SubmasterPanel::flashUp(int strip)
{
    auto it = flashStrip_.find(strip);
    if (it == flashStrip_.end())
        return;
    const int s = it->second;
    flashStrip_.erase(it);
    // While another strip still holds this submaster it stays at full, and its saved level waits
    // for the last release.
    for (const auto& [other, sub] : flashStrip_)
        if (sub == s)
            return; // still held on another strip
    auto saved = flashSave_.find(s);
    if (saved == flashSave_.end())
        return;
    const int level = saved->second;
    flashSave_.erase(saved);
    console_.setSubmasterLevel(s, level);
}

void SubmasterPanel::releaseAllFlashes()
{
    // flashUp erases the entry it is given, so each pass shrinks the map and the loop ends.
    while (!flashStrip_.empty())
        flashUp(flashStrip_.begin()->first);
}

void SubmasterPanel::setAll(int level)
{
    // All named submasters change between holdMixes and releaseMixes. Slots beyond
    // kNamedSubmasters are left alone.
    console_.holdMixes();
    for (int s = 0; s < kNamedSubmasters; ++s)
        console_.setSubmasterLevel(s, level);
    console_.releaseMixes();
}

void SubmasterPanel::allFull() { setAll(255); }
void SubmasterPanel::allZero() { setAll(0); }

namespace {
// What the operator sets up on a submaster; its level is a fader and not part of it.
struct SubmasterSetup {
    QString label;
    double scene = 0;
    int16_t independent = 0;
    int16_t ltp = 0;
    std::array<int16_t, kSubmasterContents> contents{};
};
} // namespace

void SubmasterPanel::rememberSubmaster(int s, const QString& mergeKey)
{
    if (s < 0 || s >= kSubmasterSlots)
        return;
    console_.history().remember<SubmasterSetup>(
        UndoKind::Submaster, mergeKey,
        [this, s] {
            const Submaster& sub = console_.state().submasters[s];
            return SubmasterSetup{sub.label, sub.scene, sub.independent, sub.ltp, sub.contents};
        },
        [this, s](const SubmasterSetup& setup) {
            ConsoleState& st = console_.state();
            Submaster& sub = st.submasters[s];
            // Only what changes on stage mixes again: its contents or its Independent box.
            const bool mix = sub.independent != setup.independent || sub.contents != setup.contents;
            sub.label = setup.label;
            sub.scene = setup.scene;
            sub.ltp = setup.ltp;
            sub.contents = setup.contents;
            st.showModified = kTrue;
            emit submasterTextsChanged(s);
            // The boxes show through the console's own notice; Independent mixes there.
            if (sub.independent != setup.independent)
                console_.setSubmasterIndependent(s, setup.independent != 0);
            else if (mix)
                console_.updateLevels();
            console_.setSubmasterLtp(s, setup.ltp != 0);
        });
}

void SubmasterPanel::independentClick(int strip, bool ticked)
{
    rememberSubmaster(submasterOf(strip));
    console_.setSubmasterIndependent(submasterOf(strip), ticked);
}

void SubmasterPanel::ltpClick(int strip, bool ticked)
{
    rememberSubmaster(submasterOf(strip));
    console_.setSubmasterLtp(submasterOf(strip), ticked);
}

void SubmasterPanel::changeLabel(int strip)
{
    const int s = submasterOf(strip);
    if (s < 0 || s >= kSubmasterSlots)
        return;
    Submaster& sub = console_.state().submasters[s];
    const QString answer = dialogs_.input(QStringLiteral("Enter new label for submaster ") + signedText(s + 1),
                                          QStringLiteral("Label Submaster"), sub.label);
    // An empty answer, including a cancelled dialog, keeps the old label and records no undo step.
    if (answer.isEmpty())
        return;
    rememberSubmaster(s);
    sub.label = answer;
    console_.state().showModified = kTrue;
    emit submasterTextsChanged(s);
}

void SubmasterPanel::changeScene(int strip)
{
    const int s = submasterOf(strip);
    if (s < 0 || s >= kSubmasterSlots)
        return;
    ConsoleState& st = console_.state();
    Submaster& sub = st.submasters[s];
    const QString answer = trimBlanks(dialogs_.input(QStringLiteral("Enter new scene for submaster ") + signedText(s + 1),
                                                     QStringLiteral("Assign Scene to Submaster"), sceneText(sub.scene)));
    if (answer.isEmpty())
        return;
    // The show is marked modified even when the answer names no cue.
    st.showModified = kTrue;
    const int row = cues_.findCue(answer);
    if (row == -1)
        return; // not a cue: the submaster keeps its cue and contents, and shows them
    rememberSubmaster(s);
    sub.scene = numericValue(answer);
    const CueTable& t = cues_.table();
    // Fader f's level is taken from cue column f+3, and a fader with no such column gets 0. Only
    // the first min(numChannels, kSubmasterContents) contents are rewritten, and the rest keep
    // their values.
    const int n = std::min<int>(st.numChannels, kSubmasterContents);
    for (int f = 0; f < n; ++f)
        sub.contents[f] = f + 3 < t.columns() ? toInt16(numericValue(t.cell(row, f + 3))) : 0;
    emit submasterTextsChanged(s);
    // A submaster that is up plays its new cue at once.
    console_.updateLevels();
}

void SubmasterPanel::askNumberOfSubmasters()
{
    ConsoleState& st = console_.state();
    const QString answer = dialogs_.input(QStringLiteral("Number of Submasters"), QStringLiteral("Number of Submaster"),
                                          signedText(st.numSubmasters));
    if (!answer.isEmpty()) {
        st.showModified = kTrue;
        // The number is rounded down first, so "12.7" sets 12. Counts below 8, above
        // kNamedSubmasters or equal to the current one change nothing but the modified flag.
        const double n = std::floor(numericValue(answer));
        if (n >= 8 && n <= kNamedSubmasters && n != st.numSubmasters) {
            console_.history().remember<int16_t>(
                UndoKind::Submaster, {}, [this] { return console_.state().numSubmasters; },
                [this](const int16_t& count) {
                    console_.state().numSubmasters = count;
                    console_.state().showModified = kTrue;
                    emit layoutAsked();
                });
            st.numSubmasters = static_cast<int16_t>(n);
        }
    }
    // The layout is asked for on every call, including a cancelled or refused answer.
    emit layoutAsked();
}

} // namespace lumi
