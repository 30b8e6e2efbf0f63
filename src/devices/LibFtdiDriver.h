#pragma once
// The FTDI driver calls over libftdi1 (Linux, the BSDs, macOS): device index n is the n-th
// USB device with the ids of the Open DMX USB. Built only when libftdi1 was found.
// Every call is bounded in time by the USB timeouts; the caller keeps calls on one device
// from overlapping.

#include "devices/FtdiDriver.h"

#ifdef LUMI_HAVE_LIBFTDI

#include <map>

struct ftdi_context;

namespace lumi {

class LibFtdiDriver : public FtdiDriver {
public:
    LibFtdiDriver() = default;
    ~LibFtdiDriver() override;
    LibFtdiDriver(const LibFtdiDriver&) = delete;
    LibFtdiDriver& operator=(const LibFtdiDriver&) = delete;

    FT_STATUS FT_ListDevices(std::vector<FtdiDeviceInfo>* devices) override;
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
    };
    Device* find(FT_HANDLE handle);
    FT_STATUS setBreak(FT_HANDLE handle, bool on);

    std::map<FT_HANDLE, Device> devices_;
    FT_HANDLE nextHandle_ = 1;
};

} // namespace lumi

#endif
