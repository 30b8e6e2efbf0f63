#pragma once
// The FTDI driver calls over libftdi1 (Linux, the BSDs, macOS): the device is the first
// USB device with the ids of the Open DMX USB. Built only when libftdi1 was found.

#include "devices/FtdiDriver.h"

#ifdef LUMI_HAVE_LIBFTDI

#include <array>
#include <map>

struct ftdi_context;
struct ftdi_transfer_control;

namespace lumi {

class LibFtdiDriver : public FtdiDriver {
public:
    LibFtdiDriver() = default;
    ~LibFtdiDriver() override;
    LibFtdiDriver(const LibFtdiDriver&) = delete;
    LibFtdiDriver& operator=(const LibFtdiDriver&) = delete;

    FT_STATUS FT_Open(int16_t deviceIndex, FT_HANDLE* handle) override;
    FT_STATUS FT_ResetDevice(FT_HANDLE handle) override;
    FT_STATUS FT_SetDivisor(FT_HANDLE handle, uint16_t divisor) override;
    FT_STATUS FT_SetDataCharacteristics(FT_HANDLE handle, uint8_t wordLength, uint8_t stopBits,
                                        uint8_t parity) override;
    FT_STATUS FT_SetFlowControl(FT_HANDLE handle, uint16_t flowControl, uint8_t xon, uint8_t xoff) override;
    FT_STATUS FT_ClrRts(FT_HANDLE handle) override;
    FT_STATUS FT_Purge(FT_HANDLE handle, uint32_t mask) override;
    FT_STATUS FT_SetBreakOn(FT_HANDLE handle) override;
    FT_STATUS FT_SetBreakOff(FT_HANDLE handle) override;
    FT_STATUS FT_Write(FT_HANDLE handle, const void* buffer, uint32_t count, uint32_t* bytesWritten) override;
    FT_STATUS FT_Close(FT_HANDLE handle) override;

private:
    struct Device {
        ftdi_context* ctx = nullptr;
        // Line settings as last set, repeated by the break calls.
        int bits = 8;
        int stopBits = 2; // libftdi's STOP_BIT_2
        int parity = 0;
        // A write goes out in the background: the call returns once the bytes are handed to
        // USB, not when the chip has taken them all (about 12 ms of a 23 ms frame), so the
        // refresh never holds up the console. The next call on the device waits for it.
        ftdi_transfer_control* pending = nullptr;
        bool pendingFailed = false;
        std::array<unsigned char, 1024> out{}; // the bytes of the pending write
    };
    Device* find(FT_HANDLE handle);
    // Waits for the write in flight, if any; remembers whether it failed.
    static void finishPending(Device& d);
    FT_STATUS setBreak(FT_HANDLE handle, bool on);

    std::map<FT_HANDLE, Device> devices_;
    FT_HANDLE nextHandle_ = 1;
};

} // namespace lumi

#endif
