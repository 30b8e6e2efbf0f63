#include "devices/FakeFtdiDriver.h"

#include <algorithm>
#include <cstring>

namespace lumi {

FakeFtdiDriver::FakeFtdiDriver()
{
    calls_.reserve(4096);
}

void FakeFtdiDriver::failOn(const std::string& name, int occurrence, FT_STATUS status)
{
    failures_.push_back({name, occurrence > 0 ? occurrence - 1 : -1, status});
}

std::vector<std::string> FakeFtdiDriver::names() const
{
    std::vector<std::string> out;
    out.reserve(calls_.size());
    for (const Call& c : calls_)
        out.emplace_back(c.name);
    return out;
}

int FakeFtdiDriver::count(const std::string& name) const
{
    return static_cast<int>(std::count_if(calls_.begin(), calls_.end(),
                                          [&](const Call& c) { return name == c.name; }));
}

FT_STATUS FakeFtdiDriver::record(const char* name, FT_HANDLE handle, std::array<int64_t, 4> args,
                                 const void* data, uint32_t size)
{
    const auto at = std::chrono::steady_clock::now();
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
    if (status == FT_OK && std::strcmp(name, "FT_Open") != 0 && !isOpen(handle))
        status = FT_INVALID_HANDLE;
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
    const FT_STATUS s = record("FT_Open", 0, {deviceIndex});
    if (s == FT_OK) {
        openHandle_ = ++nextHandle_;
        if (handle)
            *handle = openHandle_;
    }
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
    if (isOpen(handle))
        openHandle_ = 0;
    return s;
}

} // namespace lumi
