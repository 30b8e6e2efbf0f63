#pragma once
// An output that takes whole DMX frames: the network outputs (Art-Net, sACN). Registered with
// OutputDispatch::addFrameSink, a sink is handed the latest frame on every 50 ms refresh, on
// the output side's own thread, right after the USB interface's frame. It must never touch a
// widget. stop() comes from the console's thread when output stops (the device dialog opens,
// shut-down); sendFrame and stop never run at the same time, and once removeFrameSink has
// returned neither is called again.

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
