#pragma once
// The one place where the DMX buffer meets the output hardware. The back-end is chosen by the
// exact text of the device type on every call: "OpenDMXUSB" is the Enttec Open DMX USB,
// "DMXUSBpro" the Enttec DMX USB Pro, any other text (the settings default "openDMXUSB"
// among them) no device. The refresh timer DMXtimer writes the Open DMX USB frame every
// 50 ms, whether or not a level changed.

#include "devices/FtdiDriver.h"
#include "devices/OpenDmx.h"
#include "devices/SerialPortControl.h"
#include "devices/USBDMXPro.h"
#include "mixer/DmxOutput.h"
#include "mixer/FrameSink.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

namespace lumi {

class Console;
class Dialogs;

class OutputDispatch : public QObject, public DmxOutput {
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 50;

    OutputDispatch(Console& console, Dialogs& dialogs, std::unique_ptr<FtdiDriver> ftdi,
                   std::unique_ptr<SerialPortControl> serial, QObject* parent = nullptr);
    ~OutputDispatch() override;

    void openDmxDevice() override;
    void sendDmx() override;
    void closeDmxDevice() override;
    // One refresh: the Open DMX USB frame, then the Art-Net copy.
    void refreshTick();

    // The Art-Net node's copy of the DMX buffer, run by every refresh while Art-Net is
    // enabled. Nothing until the node is connected.
    std::function<void()> copyArtNetLevels;

    // The network outputs: every refresh hands each registered sink the DMX buffer. While a
    // sink is registered the refresh runs, with or without a USB interface. Closing the
    // device stops the sinks until the next open; removing a running sink stops it.
    void addFrameSink(FrameSink* sink);
    void removeFrameSink(FrameSink* sink);
    bool hasFrameSink(const FrameSink* sink) const;

    // The fader window is unloaded: its refresh timer comes back disabled.
    void stopRefresh() { DMXtimer.stop(); }

    QTimer& refreshTimer() { return DMXtimer; }
    OpenDmx& openDmx() { return openDmx_; }
    USBDMXPro& pro() { return pro_; }
    FtdiDriver& ftdi() { return *ftdi_; }
    SerialPortControl& serial() { return *serial_; }

private:
    Console& console_;
    std::unique_ptr<FtdiDriver> ftdi_;
    std::unique_ptr<SerialPortControl> serial_;
    OpenDmx openDmx_;
    USBDMXPro pro_;
    QTimer DMXtimer;
    std::vector<FrameSink*> sinks_;
    bool sinksStopped_ = false; // the device is closed: no frames until the next open
};

} // namespace lumi
