#pragma once
// The Enttec Open DMX USB output. The interface is a plain serial transmitter, so the console
// times every DMX512 frame itself: break, mark after break, start code and 512 slots at
// 250 000 bit/s. The frame buffer is refreshed after every mix and written out on every tick
// of the 50 ms refresh timer.

#include "devices/FtdiDriver.h"

#include <array>
#include <cstdint>

namespace lumi {

class Console;
class Dialogs;

class OpenDmx {
public:
    // The shortest break and mark after break the console puts on the line. DMX512 asks for
    // at least 88 us and 8 us; the driver calls alone may be quicker than that.
    static constexpr int kBreakMicros = 110;
    static constexpr int kMarkAfterBreakMicros = 16;

    OpenDmx(FtdiDriver& driver, Dialogs& dialogs, Console& console);

    void openOpenDmx();
    void setOpenDmxFrame(const std::array<uint8_t, 512>& levels);
    void sendOpenDmxFrame();
    void closeOpenDmx();

    bool isOpen() const { return openDmxIsOpen; }
    const std::array<uint8_t, 512>& frame() const { return openDmxFrame; }
    FT_HANDLE handle() const { return openDmxHandle; }

private:
    // Reports a failed write once per run of failures, and never while another such report
    // is on the screen (the refresh goes on ticking behind a message box).
    void reportWriteFailure(bool& reported, const char* text);

    FtdiDriver& driver_;
    Dialogs& dialogs_;
    Console& console_;

    FT_HANDLE openDmxHandle = 0;
    std::array<uint8_t, 512> openDmxFrame{};
    uint8_t openDmxStartCode = 0;
    uint32_t openDmxBytesWritten = 0;
    bool openDmxIsOpen = false;

    bool writeReportOpen_ = false;
    bool startCodeFailureReported_ = false;
    bool dmxFailureReported_ = false;
};

} // namespace lumi
