#pragma once
// The desk's undo history: one list of the operator's edits across the cue list, the
// channel labels, the submasters and the soft patch, so Ctrl+Z in any window takes back the
// newest edit wherever it was made, and Ctrl+Shift+Z puts it forward again.
//
// A step holds what its part of the show was before the edit. Undo swaps it with what that
// part is now; redo swaps back. A step touches only its own part: undoing a label changes
// only that label, undoing a patch edit only that DMX channel's patch.
//
// Keystrokes into one place (a cue cell, a label, a patch row) make one step: an edit whose
// merge key equals the newest step's joins it, until another edit, an undo or a redo comes.

#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <utility>

namespace lumi {

enum class UndoKind { Cues, Label, Submaster, Patch };

class UndoHistory {
public:
    static constexpr int kSteps = 100;

    // Remembers the part of the show an edit is about to change: take() reads it, put()
    // writes it back. Call it before the change. An edit with the merge key of the newest
    // step joins that step (nothing is read). Nothing is remembered while an undo or redo
    // runs: the changes it makes are no new edits.
    template <class State>
    void remember(UndoKind kind, const QString& mergeKey, std::function<State()> take,
                  std::function<void(const State&)> put)
    {
        if (running_ || joins(mergeKey))
            return;
        auto kept = std::make_shared<State>(take());
        // Undo and redo are the same swap: the kept state goes back, the present one is kept.
        auto swap = [kept, take = std::move(take), put = std::move(put)] {
            State now = take();
            put(*kept);
            *kept = std::move(now);
        };
        add({kind, mergeKey, std::move(swap)});
    }

    bool undo();
    bool redo();
    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }
    int undoCount() const { return static_cast<int>(undo_.size()); }
    int redoCount() const { return static_cast<int>(redo_.size()); }
    // The kind of the step the next undo takes back.
    UndoKind nextUndoKind() const { return undo_.back().kind; }

    // Another show: nothing of the old one comes back.
    void clear();
    // One part of the show was replaced as a whole (a patch file loaded): its steps go; the
    // steps of the other parts stay.
    void clear(UndoKind kind);
    // The next edit makes a new step, even in the same place.
    void endMerge() { mergeOpen_ = false; }

    bool running() const { return running_; }

private:
    struct Step {
        UndoKind kind;
        QString mergeKey;
        std::function<void()> swap;
    };
    bool joins(const QString& mergeKey) const;
    void add(Step step);
    bool move(std::deque<Step>& from, std::deque<Step>& to);

    std::deque<Step> undo_;
    std::deque<Step> redo_;
    bool mergeOpen_ = false; // the newest step takes edits with its merge key
    bool running_ = false;
};

} // namespace lumi
