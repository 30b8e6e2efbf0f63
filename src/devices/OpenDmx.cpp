#include "devices/OpenDmx.h"

#include "platform/Dialogs.h"
#include "state/Console.h"

#include <chrono>

namespace lumi {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Waits until `micros` have passed since `from`. The waits are a fraction of a millisecond,
// too short for the scheduler, so the thread spins.
void waitUntil(SteadyClock::time_point from, int micros)
{
    const auto until = from + std::chrono::microseconds(micros);
    while (SteadyClock::now() < until) {
    }
}

} // namespace

OpenDmx::OpenDmx(FtdiDriver& driver, Dialogs& dialogs, Console& console)
    : driver_(driver), dialogs_(dialogs), console_(console)
{
}

void OpenDmx::openOpenDmx()
{
    // An output that is open already lets its handle go first: the driver would not hand out
    // the same device a second time, and the output would be lost.
    if (openDmxIsOpen) {
        openDmxIsOpen = false;
        if (driver_.FT_Close(openDmxHandle) != FT_OK)
            dialogs_.message("Close Enttec Open DMX USB Failed");
    }
    openDmxIsOpen = false;

    if (driver_.FT_Open(0, &openDmxHandle) != FT_OK) {
        dialogs_.message("Failed to open Enttec Open DMX USB device!");
        return;
    }

    const char* failure = nullptr;
    if (driver_.FT_ResetDevice(openDmxHandle) != FT_OK)
        failure = "Failed To Reset Enttec Open DMX USB Device!";
    else if (driver_.FT_SetDivisor(openDmxHandle, 12) != FT_OK)
        failure = "Failed To Set Baud Rate!";
    else if (driver_.FT_SetDataCharacteristics(openDmxHandle, 8, 2, 0) != FT_OK)
        failure = "Failed To Set Data Characteristics!";
    else if (driver_.FT_SetFlowControl(openDmxHandle, 0, 0, 0) != FT_OK)
        failure = "Failed to set flow control!";
    else if (driver_.FT_ClrRts(openDmxHandle) != FT_OK)
        failure = "Failed to set RS485 to send!";
    else if (driver_.FT_Purge(openDmxHandle, FT_PURGE_TX) != FT_OK)
        failure = "Failed to purge TX buffer!";
    else if (driver_.FT_Purge(openDmxHandle, FT_PURGE_RX) != FT_OK)
        failure = "Failed to purge RX buffer!";

    if (failure) {
        dialogs_.message(failure);
        if (driver_.FT_Close(openDmxHandle) != FT_OK)
            dialogs_.message("Close Enttec Open DMX USB Failed");
        return;
    }

    openDmxFrame.fill(0);
    openDmxBytesWritten = 0;
    openDmxStartCode = 0;
    startCodeFailureReported_ = false;
    dmxFailureReported_ = false;
    openDmxIsOpen = true;
    console_.setMonitorCaption("DMX Output on Enttec Open DMX USB");
}

void OpenDmx::setOpenDmxFrame(const std::array<uint8_t, 512>& levels)
{
    openDmxFrame = levels;
}

void OpenDmx::sendOpenDmxFrame()
{
    if (!openDmxIsOpen)
        return;

    // Break, then mark after break, each held at least as long as DMX512 asks.
    driver_.FT_SetBreakOn(openDmxHandle);
    waitUntil(SteadyClock::now(), kBreakMicros);
    driver_.FT_SetBreakOff(openDmxHandle);
    waitUntil(SteadyClock::now(), kMarkAfterBreakMicros);

    if (driver_.FT_Write(openDmxHandle, &openDmxStartCode, 1, &openDmxBytesWritten) != FT_OK)
        reportWriteFailure(startCodeFailureReported_, "Write Start Code Failed!");
    else
        startCodeFailureReported_ = false;
    // A message box above may have let other events run, the close of this output among them.
    if (!openDmxIsOpen)
        return;

    if (driver_.FT_Write(openDmxHandle, openDmxFrame.data(), 512, &openDmxBytesWritten) != FT_OK)
        reportWriteFailure(dmxFailureReported_, "Write DMX Failed!");
    else
        dmxFailureReported_ = false;
}

void OpenDmx::reportWriteFailure(bool& reported, const char* text)
{
    if (reported || writeReportOpen_)
        return;
    reported = true;
    writeReportOpen_ = true;
    dialogs_.message(text);
    writeReportOpen_ = false;
}

void OpenDmx::closeOpenDmx()
{
    if (!openDmxIsOpen)
        return;
    // Closed before the report, so that refresh ticks behind the message box leave it alone.
    openDmxIsOpen = false;
    if (driver_.FT_Close(openDmxHandle) != FT_OK)
        dialogs_.message("Close Enttec Open DMX USB Failed");
}

} // namespace lumi
