#pragma once
// An output that takes whole DMX frames: the network outputs (Art-Net, sACN). The refresh
// hands every sink the latest frame on the output side's own thread, so a sink must do all
// its sending from the thread that calls it and never touch a widget.

#include <array>
#include <cstdint>

namespace lumi {

using DmxFrame = std::array<uint8_t, 512>;

class FrameSink {
public:
    virtual ~FrameSink() = default;
    // One refresh: send the frame (slot k is DMX channel k + 1). Must return quickly.
    virtual void sendFrame(const DmxFrame& frame) = 0;
    // Output stops (device dialog, shut-down): a sink may say goodbye to its receivers.
    virtual void stop() {}
};

} // namespace lumi
