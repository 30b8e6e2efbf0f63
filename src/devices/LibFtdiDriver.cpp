#include "devices/LibFtdiDriver.h"

#ifdef LUMI_HAVE_LIBFTDI

#include <ftdi.h>

#include <vector>

namespace lumi {

namespace {

// A transfer to an interface that no longer answers gives up after this long, so an
// unplugged or stalled interface costs one call at most this much instead of libftdi's 5 s.
// Writes run on the output thread, where a full frame (513 bytes, 23 ms of line time) fits.
constexpr int kTransferTimeoutMs = 250;

FT_STATUS statusOf(int result)
{
    return result < 0 ? FT_IO_ERROR : FT_OK;
}

} // namespace

LibFtdiDriver::~LibFtdiDriver()
{
    for (auto& [handle, dev] : devices_) {
        ftdi_usb_close(dev.ctx);
        ftdi_free(dev.ctx);
    }
}

LibFtdiDriver::Device* LibFtdiDriver::find(FT_HANDLE handle)
{
    auto it = devices_.find(handle);
    if (it == devices_.end())
        return nullptr;
    return &it->second;
}

FT_STATUS LibFtdiDriver::FT_ListDevices(std::vector<FtdiDeviceInfo>* devices)
{
    if (!devices)
        return FT_INVALID_PARAMETER;
    devices->clear();
    ftdi_context* ctx = ftdi_new();
    if (!ctx)
        return FT_IO_ERROR;
    ctx->usb_read_timeout = kTransferTimeoutMs;
    ctx->usb_write_timeout = kTransferTimeoutMs;
    ftdi_device_list* list = nullptr;
    const int found = ftdi_usb_find_all(ctx, &list, kFtdiVendorId, kOpenDmxProductId);
    if (found < 0) {
        ftdi_free(ctx);
        return FT_IO_ERROR;
    }
    for (ftdi_device_list* d = list; d; d = d->next) {
        char product[128] = {};
        char serial[128] = {};
        // A device that cannot be asked (open elsewhere, no permission) is listed without texts.
        ftdi_usb_get_strings2(ctx, d->dev, nullptr, 0, product, sizeof product, serial, sizeof serial);
        devices->push_back({serial, product});
    }
    ftdi_list_free(&list);
    ftdi_free(ctx);
    return FT_OK;
}

FT_STATUS LibFtdiDriver::FT_Open(int16_t deviceIndex, FT_HANDLE* handle)
{
    if (!handle || deviceIndex < 0)
        return FT_INVALID_PARAMETER;
    ftdi_context* ctx = ftdi_new();
    if (!ctx)
        return FT_IO_ERROR;
    // Give the serial port back to the kernel when the console lets the interface go.
    ctx->module_detach_mode = AUTO_DETACH_REATACH_SIO_MODULE;
    const int r = ftdi_usb_open_desc_index(ctx, kFtdiVendorId, kOpenDmxProductId, nullptr, nullptr,
                                           static_cast<unsigned int>(deviceIndex));
    if (r < 0) {
        ftdi_free(ctx);
        return r == -3 ? FT_DEVICE_NOT_FOUND : FT_DEVICE_NOT_OPENED;
    }
    ctx->usb_read_timeout = kTransferTimeoutMs;
    ctx->usb_write_timeout = kTransferTimeoutMs;
    const FT_HANDLE h = nextHandle_++;
    devices_[h] = Device{ctx};
    *handle = h;
    return FT_OK;
}

FT_STATUS LibFtdiDriver::FT_ResetDevice(FT_HANDLE handle)
{
    Device* d = find(handle);
    return d ? statusOf(ftdi_usb_reset(d->ctx)) : FT_INVALID_HANDLE;
}

FT_STATUS LibFtdiDriver::FT_SetDivisor(FT_HANDLE handle, uint16_t divisor)
{
    Device* d = find(handle);
    if (!d)
        return FT_INVALID_HANDLE;
    if (divisor == 0)
        return FT_INVALID_PARAMETER;
    return statusOf(ftdi_set_baudrate(d->ctx, 3000000 / divisor));
}

FT_STATUS LibFtdiDriver::FT_SetDataCharacteristics(FT_HANDLE handle, uint8_t wordLength, uint8_t stopBits,
                                                   uint8_t parity)
{
    Device* d = find(handle);
    if (!d)
        return FT_INVALID_HANDLE;
    if ((wordLength != 7 && wordLength != 8) || stopBits > 2 || parity > 4)
        return FT_INVALID_PARAMETER;
    // D2XX counts stop bits as 0 = one, 2 = two; libftdi as STOP_BIT_1 = 0, STOP_BIT_2 = 2.
    d->bits = wordLength;
    d->stopBits = stopBits == 2 ? STOP_BIT_2 : STOP_BIT_1;
    d->parity = parity;
    return statusOf(ftdi_set_line_property2(d->ctx, static_cast<ftdi_bits_type>(d->bits),
                                            static_cast<ftdi_stopbits_type>(d->stopBits),
                                            static_cast<ftdi_parity_type>(d->parity), BREAK_OFF));
}

FT_STATUS LibFtdiDriver::FT_SetFlowControl(FT_HANDLE handle, uint16_t flowControl, uint8_t xon, uint8_t xoff)
{
    Device* d = find(handle);
    if (!d)
        return FT_INVALID_HANDLE;
    // The flow-control codes of D2XX and libftdi are the same values (0, 0x100, 0x200, 0x400).
    if (flowControl == SIO_XON_XOFF_HS)
        return statusOf(ftdi_setflowctrl_xonxoff(d->ctx, xon, xoff));
    return statusOf(ftdi_setflowctrl(d->ctx, flowControl));
}

FT_STATUS LibFtdiDriver::FT_ClrRts(FT_HANDLE handle)
{
    Device* d = find(handle);
    return d ? statusOf(ftdi_setrts(d->ctx, 0)) : FT_INVALID_HANDLE;
}

FT_STATUS LibFtdiDriver::FT_Purge(FT_HANDLE handle, uint32_t mask)
{
    Device* d = find(handle);
    if (!d)
        return FT_INVALID_HANDLE;
    if (mask & FT_PURGE_TX) {
        if (ftdi_tcoflush(d->ctx) < 0)
            return FT_IO_ERROR;
    }
    if (mask & FT_PURGE_RX) {
        if (ftdi_tciflush(d->ctx) < 0)
            return FT_IO_ERROR;
    }
    return FT_OK;
}

FT_STATUS LibFtdiDriver::setBreak(FT_HANDLE handle, bool on)
{
    Device* d = find(handle);
    if (!d)
        return FT_INVALID_HANDLE;
    return statusOf(ftdi_set_line_property2(d->ctx, static_cast<ftdi_bits_type>(d->bits),
                                            static_cast<ftdi_stopbits_type>(d->stopBits),
                                            static_cast<ftdi_parity_type>(d->parity), on ? BREAK_ON : BREAK_OFF));
}

FT_STATUS LibFtdiDriver::FT_SetBreakOn(FT_HANDLE handle)
{
    return setBreak(handle, true);
}

FT_STATUS LibFtdiDriver::FT_SetBreakOff(FT_HANDLE handle)
{
    return setBreak(handle, false);
}

FT_STATUS LibFtdiDriver::FT_Write(FT_HANDLE handle, const void* buffer, uint32_t count, uint32_t* bytesWritten)
{
    Device* d = find(handle);
    if (bytesWritten)
        *bytesWritten = 0;
    if (!d)
        return FT_INVALID_HANDLE;
    // The write completes before the call returns, so each failure belongs to its own call.
    const int r = ftdi_write_data(d->ctx, static_cast<const unsigned char*>(buffer), static_cast<int>(count));
    if (r < 0)
        return FT_IO_ERROR;
    if (bytesWritten)
        *bytesWritten = static_cast<uint32_t>(r);
    return FT_OK;
}

FT_STATUS LibFtdiDriver::FT_Close(FT_HANDLE handle)
{
    auto it = devices_.find(handle);
    if (it == devices_.end())
        return FT_INVALID_HANDLE;
    const int r = ftdi_usb_close(it->second.ctx);
    ftdi_free(it->second.ctx);
    devices_.erase(it);
    return statusOf(r);
}

} // namespace lumi

#endif
