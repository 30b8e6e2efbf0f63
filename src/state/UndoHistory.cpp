#include "state/UndoHistory.h"

#include <algorithm>

namespace lumi {

bool UndoHistory::joins(const QString& mergeKey) const
{
    return mergeOpen_ && !mergeKey.isEmpty() && !undo_.empty() && undo_.back().mergeKey == mergeKey;
}

void UndoHistory::add(Step step)
{
    undo_.push_back(std::move(step));
    while (undo_.size() > static_cast<size_t>(kSteps))
        undo_.pop_front();
    redo_.clear();
    mergeOpen_ = true;
}

bool UndoHistory::move(std::deque<Step>& from, std::deque<Step>& to)
{
    if (from.empty() || running_)
        return false;
    // The step leaves its list before it runs: what it sets off finds the history in order.
    Step step = std::move(from.back());
    from.pop_back();
    running_ = true;
    step.swap();
    running_ = false;
    to.push_back(std::move(step));
    mergeOpen_ = false;
    return true;
}

bool UndoHistory::undo() { return move(undo_, redo_); }
bool UndoHistory::redo() { return move(redo_, undo_); }

void UndoHistory::clear()
{
    undo_.clear();
    redo_.clear();
    mergeOpen_ = false;
}

void UndoHistory::clear(UndoKind kind)
{
    auto ofKind = [kind](const Step& s) { return s.kind == kind; };
    undo_.erase(std::remove_if(undo_.begin(), undo_.end(), ofKind), undo_.end());
    redo_.erase(std::remove_if(redo_.begin(), redo_.end(), ofKind), redo_.end());
    mergeOpen_ = false;
}

} // namespace lumi
