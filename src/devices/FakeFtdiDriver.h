#pragma once
// An FTDI driver without hardware: it records every call with its arguments and the time it
// was made, keeps the bytes written, and can be told to fail any call, to stall every call,
// and which devices are plugged in. Used by the tests and the benchmarks; safe to call from
// the output thread while a test reads it.

#include "devices/FtdiDriver.h"

#include <QByteArray>
#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace lumi {

class FakeFtdiDriver : public FtdiDriver {
public:
    struct Call {
        const char* name;               // "FT_Open", "FT_Write", ...
        std::array<int64_t, 4> args{};  // the arguments after the handle, in order
        FT_HANDLE handle = 0;           // 0 for FT_Open
        FT_STATUS status = FT_OK;       // what the call returned
        std::chrono::steady_clock::time_point at; // when the call was made
        QByteArray data;                // FT_Write: the bytes (when keepData)
    };

    FakeFtdiDriver();

    // The devices plugged in, in the driver's order. One Open DMX USB unless told.
    static FtdiDeviceInfo openDmxUsb(const std::string& serial = "EN0DMX01")
    {
        return {serial, "FT232R USB UART"};
    }
    static FtdiDeviceInfo dmxUsbPro(const std::string& serial = "EN0PRO01") { return {serial, "DMX USB PRO"}; }
    void setDevices(std::vector<FtdiDeviceInfo> devices);
    // The device goes away: it leaves the list and every call on its open handle fails.
    void unplug(const std::string& serial);
    // A device is plugged in (again), at the end of the list.
    void plug(const FtdiDeviceInfo& device);
    // Every call (the enumeration too) takes this long before it returns (0: at once).
    void setStallMs(int ms);
    int listCount() const;

    // The call named `name` fails with `status`: only its n-th occurrence from now
    // (1 = the next one) when occurrence > 0, every one when occurrence is 0.
    void failOn(const std::string& name, int occurrence = 0, FT_STATUS status = FT_IO_ERROR);
    void clearFailures();

    // Recording can be switched off (the benchmarks); counting goes on.
    void setRecording(bool on);
    void setKeepData(bool on);

    // A copy of the calls made so far.
    std::vector<Call> calls() const;
    void clearCalls();
    // The names of the calls made, in order.
    std::vector<std::string> names() const;
    int count(const std::string& name) const;
    uint64_t totalCalls() const;
    bool isOpen(FT_HANDLE h) const;
    // The serial number of the device the open handle belongs to.
    std::string openSerial() const;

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
    struct Failure {
        std::string name;
        int remaining; // calls of that name still to pass before the failing one; -1: every call
        FT_STATUS status;
    };
    FT_STATUS record(const char* name, FT_HANDLE handle, std::array<int64_t, 4> args,
                     const void* data = nullptr, uint32_t size = 0);
    void stall() const;
    bool isOpenLocked(FT_HANDLE h) const { return h != 0 && h == openHandle_ && !openLost_; }

    mutable std::mutex mutex_;
    std::vector<FtdiDeviceInfo> devices_{openDmxUsb()};
    std::string openSerial_;
    bool openLost_ = false; // the device of the open handle was unplugged
    int stallMs_ = 0;
    int listCount_ = 0;

    std::vector<Failure> failures_;
    std::vector<Call> calls_;
    bool recording_ = true;
    bool keepData_ = true;
    uint64_t total_ = 0;
    FT_HANDLE openHandle_ = 0;
    FT_HANDLE nextHandle_ = 0x1000;
};

} // namespace lumi
