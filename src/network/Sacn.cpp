#include "network/Sacn.h"

#include "network/artnet.h"

#include <algorithm>

namespace lumi {

SacnSource::SacnSource(std::unique_ptr<DatagramSender> sender) : sender_(std::move(sender)) {}

void SacnSource::configure(const Settings& s)
{
    std::lock_guard lock(mutex_);
    settings_ = s;
    settings_.universe = std::clamp(s.universe, sacn::kMinUniverse, sacn::kMaxUniverse);
    sender_->setMulticastInterface(settings_.interfaceIp);
}

SacnSource::Settings SacnSource::settings() const
{
    std::lock_guard lock(mutex_);
    return settings_;
}

uint32_t SacnSource::destination() const
{
    std::lock_guard lock(mutex_);
    return settings_.unicast != 0 ? settings_.unicast : sacn::multicastAddress(settings_.universe);
}

uint8_t SacnSource::lastSequence() const
{
    std::lock_guard lock(mutex_);
    return sequence_;
}

bool SacnSource::sendLocked(const DmxFrame& frame, uint8_t options)
{
    sacn::SourceFields f;
    f.cid = settings_.cid;
    f.sourceName = kNetworkSourceName;
    f.priority = sacn::kDefaultPriority;
    f.sequence = ++sequence_; // wraps 255 -> 0, as receivers expect
    f.options = options;
    f.universe = settings_.universe;
    const auto packet = sacn::buildDataPacket(f, frame);
    const uint32_t to = settings_.unicast != 0 ? settings_.unicast : sacn::multicastAddress(settings_.universe);
    return sender_->sendTo(to, sacn::kPort, packet);
}

void SacnSource::sendFrame(const DmxFrame& frame)
{
    std::lock_guard lock(mutex_);
    last_ = frame;
    streaming_ = true;
    sendLocked(frame, 0);
}

void SacnSource::stop()
{
    std::lock_guard lock(mutex_);
    if (!streaming_)
        return;
    streaming_ = false;
    for (int i = 0; i < kTerminatePackets; ++i)
        sendLocked(last_, sacn::kOptionTerminated);
}

} // namespace lumi
