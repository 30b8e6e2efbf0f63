#pragma once
// The FTDI driver calls the Open DMX USB output makes, in the shape of FTDI's D2XX library:
// every call returns a status, 0 is success and anything else a failure. The console's own
// back-end runs them over libftdi1; the tests use a back-end that records every call.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumi {

using FT_HANDLE = uint32_t;
using FT_STATUS = uint32_t;

constexpr FT_STATUS FT_OK = 0;
constexpr FT_STATUS FT_INVALID_HANDLE = 1;
constexpr FT_STATUS FT_DEVICE_NOT_FOUND = 2;
constexpr FT_STATUS FT_DEVICE_NOT_OPENED = 3;
constexpr FT_STATUS FT_IO_ERROR = 4;
constexpr FT_STATUS FT_INVALID_PARAMETER = 6;

constexpr uint32_t FT_PURGE_RX = 1; // the receive buffer
constexpr uint32_t FT_PURGE_TX = 2; // the transmit buffer

// USB ids of the Enttec Open DMX USB (an FT232R with FTDI's own ids).
constexpr int kFtdiVendorId = 0x0403;
constexpr int kOpenDmxProductId = 0x6001;

// One connected FTDI device with the Open DMX USB's USB ids, as the enumeration sees it.
struct FtdiDeviceInfo {
    std::string serial;      // the chip's USB serial number (empty when it has none)
    std::string description; // the USB product text ("FT232R USB UART", "DMX USB PRO", ...)
};

// The DMX USB Pro carries the same USB ids as the Open DMX USB; its USB product text names
// it ("DMX USB PRO", "DMX USB PRO Mk2"). Such a device must never be driven as a plain
// serial transmitter.
bool isDmxUsbPro(const FtdiDeviceInfo& device);

class FtdiDriver {
public:
    virtual ~FtdiDriver() = default;

    // The connected devices, in the order FT_Open counts them (index 0 first).
    virtual FT_STATUS FT_ListDevices(std::vector<FtdiDeviceInfo>* devices) = 0;

    // deviceIndex 0 is the first FTDI device found.
    virtual FT_STATUS FT_Open(int16_t deviceIndex, FT_HANDLE* handle) = 0;
    virtual FT_STATUS FT_ResetDevice(FT_HANDLE handle) = 0;
    // Baud rate = 3 000 000 / divisor (12 gives 250 000 bit/s).
    virtual FT_STATUS FT_SetDivisor(FT_HANDLE handle, uint16_t divisor) = 0;
    virtual FT_STATUS FT_SetDataCharacteristics(FT_HANDLE handle, uint8_t wordLength, uint8_t stopBits,
                                                uint8_t parity) = 0;
    virtual FT_STATUS FT_SetFlowControl(FT_HANDLE handle, uint16_t flowControl, uint8_t xon, uint8_t xoff) = 0;
    virtual FT_STATUS FT_ClrRts(FT_HANDLE handle) = 0;
    virtual FT_STATUS FT_Purge(FT_HANDLE handle, uint32_t mask) = 0;
    virtual FT_STATUS FT_SetBreakOn(FT_HANDLE handle) = 0;
    virtual FT_STATUS FT_SetBreakOff(FT_HANDLE handle) = 0;
    virtual FT_STATUS FT_Write(FT_HANDLE handle, const void* buffer, uint32_t count, uint32_t* bytesWritten) = 0;
    virtual FT_STATUS FT_Close(FT_HANDLE handle) = 0;
};

// The driver of this machine: libftdi1 when the console was built with it, otherwise a
// driver that finds no device (every open fails, the console goes on without output).
std::unique_ptr<FtdiDriver> makeSystemFtdiDriver();

} // namespace lumi
