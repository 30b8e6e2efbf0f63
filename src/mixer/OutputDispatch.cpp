#include "mixer/OutputDispatch.h"

#include "state/Console.h"

#include <algorithm>

namespace lumi {

namespace {

const QLatin1StringView kOpenDmxUsb("OpenDMXUSB");
const QLatin1StringView kDmxUsbPro("DMXUSBpro");

} // namespace

OutputDispatch::OutputDispatch(Console& console, Dialogs& dialogs, std::unique_ptr<FtdiDriver> ftdi,
                               std::unique_ptr<SerialPortControl> serial, QObject* parent)
    : QObject(parent),
      console_(console),
      ftdi_(std::move(ftdi)),
      serial_(std::move(serial)),
      openDmx_(*ftdi_, dialogs, console),
      pro_(console, dialogs, *serial_)
{
    DMXtimer.setObjectName("DMXtimer");
    DMXtimer.setInterval(kRefreshMs);
    DMXtimer.setTimerType(Qt::PreciseTimer);
    connect(&DMXtimer, &QTimer::timeout, this, &OutputDispatch::refreshTick);
}

OutputDispatch::~OutputDispatch()
{
    DMXtimer.stop();
}

void OutputDispatch::openDmxDevice()
{
    ConsoleState& s = console_.state();
    const bool openDmx = s.deviceType == kOpenDmxUsb;
    const bool pro = s.deviceType == kDmxUsbPro;

    // Only one interface drives the show: a switch lets the other one go, which the
    // device-type driven close cannot do once the type has changed.
    if (!openDmx && openDmx_.isOpen())
        openDmx_.closeOpenDmx();
    if (!pro && s.proIsOpen != kFalse)
        pro_.closeProWidget();

    if (openDmx) {
        openDmx_.openOpenDmx();
        DMXtimer.start();
    } else if (pro) {
        pro_.openProWidget();
    }
    s.dmxLevels.fill(0);
    sinksStopped_ = false;
    if (!sinks_.empty())
        DMXtimer.start();
}

void OutputDispatch::sendDmx()
{
    const ConsoleState& s = console_.state();
    if (s.deviceType == kOpenDmxUsb)
        openDmx_.setOpenDmxFrame(s.dmxLevels);
    else if (s.deviceType == kDmxUsbPro)
        pro_.sendProDmx();
}

void OutputDispatch::closeDmxDevice()
{
    const ConsoleState& s = console_.state();
    if (s.deviceType == kOpenDmxUsb)
        openDmx_.closeOpenDmx();
    else if (s.deviceType == kDmxUsbPro)
        pro_.closeProWidget();
    if (!sinksStopped_) {
        sinksStopped_ = true;
        for (FrameSink* sink : sinks_)
            sink->stop();
    }
}

void OutputDispatch::refreshTick()
{
    const ConsoleState& s = console_.state();
    if (s.deviceType == kOpenDmxUsb)
        openDmx_.sendOpenDmxFrame();
    if (s.artNetEnabled != kFalse && copyArtNetLevels)
        copyArtNetLevels();
    if (!sinksStopped_) {
        for (FrameSink* sink : sinks_)
            sink->sendFrame(s.dmxLevels);
    }
}

void OutputDispatch::addFrameSink(FrameSink* sink)
{
    if (!sink || hasFrameSink(sink))
        return;
    sinks_.push_back(sink);
    if (!sinksStopped_)
        DMXtimer.start();
}

void OutputDispatch::removeFrameSink(FrameSink* sink)
{
    const auto it = std::find(sinks_.begin(), sinks_.end(), sink);
    if (it == sinks_.end())
        return;
    sinks_.erase(it);
    if (!sinksStopped_)
        sink->stop();
}

bool OutputDispatch::hasFrameSink(const FrameSink* sink) const
{
    return std::find(sinks_.begin(), sinks_.end(), sink) != sinks_.end();
}

} // namespace lumi
