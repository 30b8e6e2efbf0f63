#include "devices/FtdiDriver.h"

#include "devices/LibFtdiDriver.h"

#include <algorithm>
#include <cctype>

namespace lumi {

bool isDmxUsbPro(const FtdiDeviceInfo& device)
{
    std::string upper = device.description;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper.find("DMX USB PRO") != std::string::npos;
}

namespace {

// Stands in for the driver on a build without libftdi1: there is never a device.
class NoFtdiDriver : public FtdiDriver {
public:
    FT_STATUS FT_ListDevices(std::vector<FtdiDeviceInfo>* devices) override
    {
        if (devices)
            devices->clear();
        return FT_OK;
    }
    FT_STATUS FT_Open(int16_t, FT_HANDLE*) override { return FT_DEVICE_NOT_FOUND; }
    FT_STATUS FT_ResetDevice(FT_HANDLE) override { return FT_INVALID_HANDLE; }
    FT_STATUS FT_SetDivisor(FT_HANDLE, uint16_t) override { return FT_INVALID_HANDLE; }
    FT_STATUS FT_SetDataCharacteristics(FT_HANDLE, uint8_t, uint8_t, uint8_t) override { return FT_INVALID_HANDLE; }
    FT_STATUS FT_SetFlowControl(FT_HANDLE, uint16_t, uint8_t, uint8_t) override { return FT_INVALID_HANDLE; }
    FT_STATUS FT_ClrRts(FT_HANDLE) override { return FT_INVALID_HANDLE; }
    FT_STATUS FT_Purge(FT_HANDLE, uint32_t) override { return FT_INVALID_HANDLE; }
    FT_STATUS FT_SetBreakOn(FT_HANDLE) override { return FT_INVALID_HANDLE; }
    FT_STATUS FT_SetBreakOff(FT_HANDLE) override { return FT_INVALID_HANDLE; }
    FT_STATUS FT_Write(FT_HANDLE, const void*, uint32_t, uint32_t* written) override
    {
        if (written)
            *written = 0;
        return FT_INVALID_HANDLE;
    }
    FT_STATUS FT_Close(FT_HANDLE) override { return FT_INVALID_HANDLE; }
};

} // namespace

std::unique_ptr<FtdiDriver> makeSystemFtdiDriver()
{
#ifdef LUMI_HAVE_LIBFTDI
    return std::make_unique<LibFtdiDriver>();
#else
    return std::make_unique<NoFtdiDriver>();
#endif
}

} // namespace lumi
