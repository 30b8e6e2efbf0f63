#include "devices/FakeFtdiDriver.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace lumi {

FakeFtdiDriver::FakeFtdiDriver()
{
    calls_.reserve(4096);
}

void FakeFtdiDriver::failOn(const std::string& name, int occurrence, FT_STATUS status)
{
    std::lock_guard lock(mutex_);
    failures_.push_back({name, occurrence > 0 ? occurrence - 1 : -1, status});
}

void FakeFtdiDriver::clearFailures()
{
    std::lock_guard lock(mutex_);
    failures_.clear();
}

void FakeFtdiDriver::setRecording(bool on)
{
    std::lock_guard lock(mutex_);
    recording_ = on;
}

void FakeFtdiDriver::setKeepData(bool on)
{
    std::lock_guard lock(mutex_);
    keepData_ = on;
}

std::vector<FakeFtdiDriver::Call> FakeFtdiDriver::calls() const
{
    std::lock_guard lock(mutex_);
    return calls_;
}

void FakeFtdiDriver::clearCalls()
{
    std::lock_guard lock(mutex_);
    calls_.clear();
}

uint64_t FakeFtdiDriver::totalCalls() const
{
    std::lock_guard lock(mutex_);
    return total_;
}

bool FakeFtdiDriver::isOpen(FT_HANDLE h) const
{
    std::lock_guard lock(mutex_);
    return isOpenLocked(h);
}

std::string FakeFtdiDriver::openSerial() const
{
    std::lock_guard lock(mutex_);
    return openHandle_ ? openSerial_ : std::string();
}

void FakeFtdiDriver::setDevices(std::vector<FtdiDeviceInfo> devices)
{
    std::lock_guard lock(mutex_);
    devices_ = std::move(devices);
}

void FakeFtdiDriver::unplug(const std::string& serial)
{
    std::lock_guard lock(mutex_);
    std::erase_if(devices_, [&](const FtdiDeviceInfo& d) { return d.serial == serial; });
    if (openHandle_ && openSerial_ == serial)
        openLost_ = true;
}

void FakeFtdiDriver::plug(const FtdiDeviceInfo& device)
{
    std::lock_guard lock(mutex_);
    devices_.push_back(device);
}

void FakeFtdiDriver::setStallMs(int ms)
{
    std::lock_guard lock(mutex_);
    stallMs_ = ms;
}

int FakeFtdiDriver::listCount() const
{
    std::lock_guard lock(mutex_);
    return listCount_;
}

void FakeFtdiDriver::stall() const
{
    int ms = 0;
    {
        std::lock_guard lock(mutex_);
        ms = stallMs_;
    }
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

FT_STATUS FakeFtdiDriver::FT_ListDevices(std::vector<FtdiDeviceInfo>* devices)
{
    stall();
    std::lock_guard lock(mutex_);
    ++listCount_;
    if (!devices)
        return FT_INVALID_PARAMETER;
    *devices = devices_;
    return FT_OK;
}

std::vector<std::string> FakeFtdiDriver::names() const
{
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    out.reserve(calls_.size());
    for (const Call& c : calls_)
        out.emplace_back(c.name);
    return out;
}

int FakeFtdiDriver::count(const std::string& name) const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(calls_.begin(), calls_.end(),
                                          [&](const Call& c) { return name == c.name; }));
}

FT_STATUS FakeFtdiDriver::record(const char* name, FT_HANDLE handle, std::array<int64_t, 4> args,
                                 const void* data, uint32_t size)
{
    const auto at = std::chrono::steady_clock::now();
    stall();
    std::lock_guard lock(mutex_);
    ++total_;
    FT_STATUS status = FT_OK;
    // Every failure counts the calls of its name from the moment it was set.
    for (auto it = failures_.begin(); it != failures_.end();) {
        if (it->name != name) {
            ++it;
            continue;
        }
        if (it->remaining < 0) {
            status = it->status;
            ++it;
        } else if (it->remaining == 0) {
            status = it->status;
            it = failures_.erase(it);
        } else {
            --it->remaining;
            ++it;
        }
    }
    // Calls on a handle that is not open fail, as a real driver's would.
    if (status == FT_OK && std::strcmp(name, "FT_Open") != 0 && !isOpenLocked(handle))
        status = openLost_ && handle == openHandle_ ? FT_IO_ERROR : FT_INVALID_HANDLE;
    if (recording_) {
        Call c{name, args, handle, status, at, {}};
        if (keepData_ && data)
            c.data = QByteArray(static_cast<const char*>(data), static_cast<qsizetype>(size));
        calls_.push_back(std::move(c));
    }
    return status;
}

FT_STATUS FakeFtdiDriver::FT_Open(int16_t deviceIndex, FT_HANDLE* handle)
{
    FT_STATUS s = record("FT_Open", 0, {deviceIndex});
    std::lock_guard lock(mutex_);
    if (s == FT_OK && (deviceIndex < 0 || static_cast<size_t>(deviceIndex) >= devices_.size()))
        s = FT_DEVICE_NOT_FOUND;
    if (s == FT_OK) {
        openHandle_ = ++nextHandle_;
        openSerial_ = devices_[static_cast<size_t>(deviceIndex)].serial;
        openLost_ = false;
        if (handle)
            *handle = openHandle_;
    }
    if (s != FT_OK && recording_ && !calls_.empty())
        calls_.back().status = s;
    return s;
}

FT_STATUS FakeFtdiDriver::FT_ResetDevice(FT_HANDLE handle)
{
    return record("FT_ResetDevice", handle, {});
}

FT_STATUS FakeFtdiDriver::FT_SetDivisor(FT_HANDLE handle, uint16_t divisor)
{
    return record("FT_SetDivisor", handle, {divisor});
}

FT_STATUS FakeFtdiDriver::FT_SetDataCharacteristics(FT_HANDLE handle, uint8_t wordLength, uint8_t stopBits,
                                                    uint8_t parity)
{
    return record("FT_SetDataCharacteristics", handle, {wordLength, stopBits, parity});
}

FT_STATUS FakeFtdiDriver::FT_SetFlowControl(FT_HANDLE handle, uint16_t flowControl, uint8_t xon, uint8_t xoff)
{
    return record("FT_SetFlowControl", handle, {flowControl, xon, xoff});
}

FT_STATUS FakeFtdiDriver::FT_ClrRts(FT_HANDLE handle)
{
    return record("FT_ClrRts", handle, {});
}

FT_STATUS FakeFtdiDriver::FT_Purge(FT_HANDLE handle, uint32_t mask)
{
    return record("FT_Purge", handle, {mask});
}

FT_STATUS FakeFtdiDriver::FT_SetBreakOn(FT_HANDLE handle)
{
    return record("FT_SetBreakOn", handle, {});
}

FT_STATUS FakeFtdiDriver::FT_SetBreakOff(FT_HANDLE handle)
{
    return record("FT_SetBreakOff", handle, {});
}

FT_STATUS FakeFtdiDriver::FT_Write(FT_HANDLE handle, const void* buffer, uint32_t count, uint32_t* bytesWritten)
{
    const FT_STATUS s = record("FT_Write", handle, {count}, buffer, count);
    if (bytesWritten)
        *bytesWritten = s == FT_OK ? count : 0;
    return s;
}

FT_STATUS FakeFtdiDriver::FT_Close(FT_HANDLE handle)
{
    const FT_STATUS s = record("FT_Close", handle, {});
    // A close that the driver reports as failed still lets the handle go.
    std::lock_guard lock(mutex_);
    if (handle != 0 && handle == openHandle_) {
        openHandle_ = 0;
        openLost_ = false;
    }
    return s;
}

} // namespace lumi
