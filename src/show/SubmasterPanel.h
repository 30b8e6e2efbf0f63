#pragma once
// The submasters window's logic: pages of strips over the submaster table, the strip
// buttons (Full, Zero, flash), All Full and All Zero, the Independent and LTP boxes,
// relabelling a submaster, assigning it a cue and the number of submasters. The window is
// a view over this and the console; nothing here needs a widget.

#include <QObject>
#include <QString>
#include <map>
#include <vector>

namespace lumi {

class Console;
class CueStore;
class Dialogs;

// One page tab: its caption ("1-8") and key ("T1").
struct SubmasterTab {
    QString caption;
    QString key;
};

class SubmasterPanel : public QObject {
    Q_OBJECT
public:
    // Pitch of the strips and the narrowest window, in twips.
    static constexpr double kStripPitch = 1185;
    static constexpr double kMinWidth = 3000;

    SubmasterPanel(Console& console, CueStore& cues, Dialogs& dialogs, QObject* parent = nullptr);

    // Strips per page for a window of the given width (twips).
    static int stripsPerPage(double windowWidthTwips);
    // The page tabs for numSubmasters submasters, stripsPerPage to a page.
    static std::vector<SubmasterTab> pageTabs(int numSubmasters, int stripsPerPage);
    // The first submaster of the page with this tab key ("T9" -> 8); 0 for a key without a number.
    static int pageOffsetOfKey(const QString& key);

    int pageOffset() const;
    void setPageOffset(int offset);
    // The submaster shown on strip i of the current page.
    int submasterOf(int strip) const { return pageOffset() + strip; }

    // The fader of strip i moved to position p (0 = full, 255 = zero).
    void faderMoved(int strip, int position);
    void fullClick(int strip);
    void zeroClick(int strip);
    // Flash: full while held; the release puts the submaster back to its level from before
    // the press. A second press while held changes nothing.
    void flashDown(int strip);
    void flashUp(int strip);
    // Every held flash is let go (the window lost the focus or was hidden).
    void releaseAllFlashes();
    bool flashHeld(int submaster) const { return flashSave_.count(submaster) != 0; }

    // Every submaster 0..255, in use or not, to full / to zero. The show stays unmodified.
    void allFull();
    void allZero();

    void independentClick(int strip, bool ticked);
    void ltpClick(int strip, bool ticked);

    // Right click on a strip's label / cue number: ask for the new label / cue.
    void changeLabel(int strip);
    void changeScene(int strip);
    // Config > Number of Submasters.
    void askNumberOfSubmasters();

    // A submaster level (0..255) as its strip shows it: percent like every other level of
    // the desk, or the DMX value with "Show DMX levels".
    static QString levelText(int level, bool dmx);
    // The cue-number text a strip shows for a submaster ("3", "2.5", "0").
    static QString sceneText(double scene);

signals:
    // A submaster's label or cue number changed: a strip showing it shows the new text.
    void submasterTextsChanged(int submaster);
    // The count of submasters was asked for: the window lays out its pages again.
    void layoutAsked();
    // Another page was chosen (from the window or a control surface): offset of its first submaster.
    void pageChanged(int offset);

private:
    void setAll(int level);
    // Remembers submaster s as the operator set it up (label, cue and contents, the two
    // boxes; not its level, which is a fader) for the desk's undo, before an edit of it.
    void rememberSubmaster(int s, const QString& mergeKey = {});

    Console& console_;
    CueStore& cues_;
    Dialogs& dialogs_;
    std::map<int, int> flashSave_;  // submaster -> level before its flash
    std::map<int, int> flashStrip_; // strip held -> the submaster it flashes
};

} // namespace lumi
