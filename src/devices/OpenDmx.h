#pragma once
// The Enttec Open DMX USB output. The interface is a plain serial transmitter, so the console
// times every DMX512 frame itself: break, mark after break, start code and 512 slots at
// 250 000 bit/s. The frame buffer is refreshed after every mix and written out on every tick
// of the 50 ms refresh, which runs on the output thread.
//
// Threads: the open and the close run on the console's thread; frames are sent from the
// output thread (or from any thread, one frame at a time). Every driver call holds the device
// for that call only, so a close waits for one call at most, never for a whole frame. The mix
// hands its levels over with a 512-byte copy; the frame being sent is a copy of its own, so
// the last levels win and no frame is ever a mix of two.
//
// An interface that goes away while open (a failed write, and the device no longer listed by
// the driver) is waited for: the monitor says so, and when a device of the same serial
// number (or, when it had none, any Open DMX USB) comes back it is opened again and sent the
// current levels at once.

#include "devices/FtdiDriver.h"
#include "mixer/FrameSink.h"

#include <QString>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace lumi {

class Console;
class Dialogs;
class OutputNotices;

class OpenDmx {
public:
    // The shortest break and mark after break the console puts on the line. DMX512 asks for
    // at least 88 us and 8 us; the driver calls alone may be quicker than that.
    static constexpr int kBreakMicros = 110;
    static constexpr int kMarkAfterBreakMicros = 16;
    // A driver call that takes longer than this has stalled: it counts as failed.
    static constexpr int kCallBoundMs = 100;
    // While the interface is away, the driver's device list is looked at this often.
    static constexpr int kProbeMs = 200;

    enum class Link { Closed, Open, Waiting };

    OpenDmx(FtdiDriver& driver, Dialogs& dialogs, Console& console);
    ~OpenDmx();

    // Messages and monitor texts go through `notices` (shared with the rest of the output side).
    void setNotices(OutputNotices* notices);

    void openOpenDmx();
    void setOpenDmxFrame(const std::array<uint8_t, 512>& levels);
    void sendOpenDmxFrame();
    void closeOpenDmx();

    // The device the open takes: the Open DMX USB with this serial number, or (empty) the
    // first FTDI device that is not a DMX USB Pro.
    void setChosenSerial(const std::string& serial);
    std::string chosenSerial() const;
    // The FTDI devices connected now (the driver's enumeration).
    std::vector<FtdiDeviceInfo> listDevices();

    bool isOpen() const { return link_ == Link::Open; }
    bool isWaiting() const { return link_ == Link::Waiting; }
    // The levels the next frame carries.
    DmxFrame frame() const;
    FT_HANDLE handle() const
    {
        std::lock_guard lock(io_);
        return openDmxHandle;
    }
    // The serial number of the device opened last.
    std::string openedSerial() const;

private:
    // The index in `devices` of the device to open, -1 when there is none.
    int pick(const std::vector<FtdiDeviceInfo>& devices, const std::string& serial) const;
    // The seven set-up calls after FT_Open; the failure message of the step that failed.
    const char* configure();
    // One driver call of a frame on the open handle; a stall counts as a failure. False in
    // `ran` when the output was closed or lost meanwhile.
    template <typename F>
    FT_STATUS frameCall(FT_HANDLE h, bool& ran, F&& call);
    // After a failed write: is the device still there? If not, lets it go and waits for it.
    bool checkGone(FT_HANDLE h);
    void tryReopen();
    void sendFrame(std::vector<const char*>& messages);
    void report(std::vector<const char*>& messages, const char* text, bool& reported, bool failed);

    FtdiDriver& driver_;
    std::unique_ptr<OutputNotices> ownNotices_;
    OutputNotices* notices_;

    // The device: every driver call, the open and the close.
    mutable std::mutex io_;
    // One frame at a time.
    std::mutex frameMutex_;
    // The levels handed over by the mix; held only for the copy.
    mutable std::mutex handover_;
    DmxFrame openDmxFrame{};

    FT_HANDLE openDmxHandle = 0;
    uint8_t openDmxStartCode = 0;
    uint32_t openDmxBytesWritten = 0;
    std::atomic<Link> link_{Link::Closed};
    std::string chosenSerial_;
    std::string openedSerial_;
    std::chrono::steady_clock::time_point nextProbe_{};

    // Runs of failures, each reported once (frame sender only).
    bool startCodeFailureReported_ = false;
    bool dmxFailureReported_ = false;
};

} // namespace lumi
