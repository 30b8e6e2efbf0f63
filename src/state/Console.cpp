#include "state/Console.h"

#include "mixer/DmxOutput.h"
#include "state/Numbers.h"

#include <algorithm>

namespace lumi {

Console::Console(QObject* parent) : QObject(parent) {}

void Console::resetDesk()
{
    const int n = std::clamp<int>(state_.numChannels, 1, kMaxChannels);
    state_.numChannels = static_cast<int16_t>(n);
    state_.sliderChan.assign(2 * n, 100);
    state_.chanLabel.resize(2 * n);
    for (int i = 0; i < n; ++i) {
        state_.chanLabel[i] = QString::number(i + 1);
        state_.chanLabel[n + i] = QString::number(i + 1);
    }
    state_.levelBoxColour.assign(2 * n, kLevelBoxColour);
    boxesLive_ = LiveScene::Unchanged;
    state_.outLevel.assign(n, 0);
    state_.outPercent.assign(n, 0);
    history_.clear();
    emit deskReset();
}

void Console::setSlider(int k, int position)
{
    if (k < 0 || k >= static_cast<int>(state_.sliderChan.size()))
        return;
    position = std::clamp(position, 0, 100);
    if (state_.sliderChan[k] == position)
        return;
    state_.sliderChan[k] = static_cast<int16_t>(position);
    emit sliderChanged(k, position);
    updateLevels();
}

void Console::bumpDown(int k, bool rightButton)
{
    if (k < 0 || k >= static_cast<int>(state_.sliderChan.size()))
        return;
    int value = 0;
    if (rightButton)
        value = state_.sliderChan[k] <= 50 ? 100 : 0;
    // The level box follows the slider; a bump always ends in a mix, even without a move.
    if (state_.sliderChan[k] != value)
        setSlider(k, value);
    else
        updateLevels();
}

void Console::bumpUp(int k, bool rightButton)
{
    if (rightButton || k < 0 || k >= static_cast<int>(state_.sliderChan.size()))
        return;
    if (state_.sliderChan[k] != 100)
        setSlider(k, 100);
    else
        updateLevels();
}

void Console::setChannelLabel(int k, const QString& text)
{
    if (k < 0 || k >= static_cast<int>(state_.chanLabel.size()) || state_.chanLabel[k] == text)
        return;
    state_.chanLabel[k] = text;
    emit channelLabelChanged(k, text);
}

void Console::editChannelLabel(int k, const QString& text)
{
    if (k < 0 || k >= state_.numChannels || k >= static_cast<int>(state_.chanLabel.size())
        || state_.chanLabel[k] == text)
        return;
    history_.remember<QString>(
        UndoKind::Label, QStringLiteral("label %1").arg(k),
        [this, k] { return k < static_cast<int>(state_.chanLabel.size()) ? state_.chanLabel[k] : QString(); },
        [this, k](const QString& label) {
            setChannelLabel(k, label);
            state_.showModified = kTrue;
        });
    // A label is part of the show: the show is modified, as by any other edit.
    state_.showModified = kTrue;
    setChannelLabel(k, text);
}

void Console::setCrossfader(int position)
{
    position = std::clamp(position, 0, 255);
    if (state_.xfader == position)
        return;
    state_.xfader = static_cast<int16_t>(position);
    emit crossfaderChanged(position);
}

void Console::setGrandMaster(int position)
{
    position = std::clamp(position, 0, 255);
    if (state_.grandMaster == position)
        return;
    state_.grandMaster = static_cast<int16_t>(position);
    emit grandMasterChanged(position);
}

void Console::operatorMovedCrossfader(int position)
{
    setCrossfader(position);
    updateLevels();
}

void Console::operatorMovedGrandMaster(int position)
{
    setGrandMaster(position);
    updateLevels();
}

void Console::setBlackout(bool on)
{
    const int16_t flag = on ? kTrue : kFalse;
    if (state_.blackout != flag) {
        state_.blackout = flag;
        emit blackoutChanged(on);
    }
}

void Console::setShowDmxLevels(bool on)
{
    const int16_t flag = on ? kTrue : kFalse;
    if (state_.showDmxLevels == flag)
        return;
    state_.showDmxLevels = flag;
    emit showDmxLevelsChanged(on);
}

QString Console::levelText(int percent) const
{
    return QString::number(showDmxLevels() ? percentToDmx(percent) : percent);
}

double Console::typedLevelToPercent(const QString& text) const
{
    const double v = numericValue(text);
    return showDmxLevels() ? v / 2.55 : v;
}

void Console::setSubmasterLevel(int s, int level)
{
    if (s < 0 || s >= kSubmasterSlots)
        return;
    level = std::clamp(level, 0, 255);
    Submaster& sub = state_.submasters[s];
    if (sub.level == level)
        return;
    sub.level = static_cast<int16_t>(level);
    emit submasterLevelChanged(s, level);
    updateLevels();
}

void Console::setSubmasterIndependent(int s, bool on)
{
    if (s < 0 || s >= kSubmasterSlots)
        return;
    state_.showModified = kTrue;
    state_.submasters[s].independent = on ? 1 : 0;
    emit submasterFlagsChanged(s);
    updateLevels();
}

void Console::setSubmasterLtp(int s, bool on)
{
    if (s < 0 || s >= kSubmasterSlots)
        return;
    state_.showModified = kTrue;
    state_.submasters[s].ltp = on ? 1 : 0;
    emit submasterFlagsChanged(s);
}

void Console::releaseMixes()
{
    if (mixHold_ > 0 && --mixHold_ == 0 && mixPending_) {
        mixPending_ = false;
        updateLevels();
    }
}

void Console::updateLevels()
{
    if (mixHold_ > 0) {
        mixPending_ = true;
        return;
    }
    if (static_cast<int>(state_.sliderChan.size()) != 2 * state_.numChannels)
        return; // no desk laid out yet
    computeLevels(state_, mix_);
    const int n = state_.numChannels;
    std::copy(mix_.out.begin(), mix_.out.end(), state_.outLevel.begin());
    std::copy(mix_.percent.begin(), mix_.percent.end(), state_.outPercent.begin());
    applyPatch(mix_.out, n, state_.softPatch, state_.dmxLevels);

    if (mix_.live != LiveScene::Unchanged) {
        const uint32_t a = mix_.live == LiveScene::A ? kYellow : kWhite;
        const uint32_t b = mix_.live == LiveScene::A ? kWhite : kYellow;
        if (mix_.live != boxesLive_) {
            boxesLive_ = mix_.live;
            auto& colours = state_.levelBoxColour;
            std::fill(colours.begin(), colours.begin() + n, a);
            std::fill(colours.begin() + n, colours.end(), b);
            emit levelBoxColoursChanged();
        }
    }
    ++mixCount_;
    emit levelsUpdated();
    if (output_)
        output_->sendDmx();
}

void Console::setMonitorCaption(const QString& caption)
{
    if (monitorCaption_ == caption)
        return;
    monitorCaption_ = caption;
    emit monitorCaptionChanged(caption);
}

void Console::setMonitorMessage(const QString& message)
{
    if (monitorMessage_ == message)
        return;
    monitorMessage_ = message;
    emit monitorMessageChanged(message);
}

} // namespace lumi
