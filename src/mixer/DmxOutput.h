#pragma once
// What the console needs of the output side: open the selected device, hand it the DMX
// buffer after every mix, close it. The dispatch picks the back-end by the device type.

namespace lumi {

class DmxOutput {
public:
    virtual ~DmxOutput() = default;
    virtual void openDmxDevice() = 0;
    virtual void sendDmx() = 0;
    virtual void closeDmxDevice() = 0;
};

} // namespace lumi
