#include "mixer/OutputDispatch.h"

#include "state/Console.h"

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
}

void OutputDispatch::refreshTick()
{
    const ConsoleState& s = console_.state();
    if (s.deviceType == kOpenDmxUsb)
        openDmx_.sendOpenDmxFrame();
    if (s.artNetEnabled != kFalse && copyArtNetLevels)
        copyArtNetLevels();
}

} // namespace lumi
