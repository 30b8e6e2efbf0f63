// Frame sinks (the network outputs) on the output thread: every refresh hands each sink the
// latest frame after the USB interface's frame; the refresh runs for the sinks alone; a
// removed sink is never called again; stop() comes when output stops.

#include "DeviceTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace lumi;
using namespace lumi::test;

namespace {

class RecordingSink : public FrameSink {
public:
    explicit RecordingSink(FakeFtdiDriver* ftdi = nullptr) : ftdi_(ftdi) {}
    void sendFrame(const DmxFrame& frame) override
    {
        std::lock_guard lock(mutex_);
        frames_.push_back(frame);
        threads_.push_back(std::this_thread::get_id());
        if (ftdi_)
            usbFramesBefore_.push_back(ftdi_->count("FT_Write"));
    }
    void stop() override { ++stops; }

    std::vector<DmxFrame> frames() const
    {
        std::lock_guard lock(mutex_);
        return frames_;
    }
    std::vector<std::thread::id> threads() const
    {
        std::lock_guard lock(mutex_);
        return threads_;
    }
    std::vector<int> usbWritesBefore() const
    {
        std::lock_guard lock(mutex_);
        return usbFramesBefore_;
    }
    std::atomic<int> stops{0};

private:
    FakeFtdiDriver* ftdi_;
    mutable std::mutex mutex_;
    std::vector<DmxFrame> frames_;
    std::vector<std::thread::id> threads_;
    std::vector<int> usbFramesBefore_;
};

template <typename F>
bool runUntil(F&& done, int ms = 3000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

} // namespace

TEST(FrameSinks, TheRefreshRunsForASinkAloneAndHandsItTheLatestFrame)
{
    ScriptedDialogs dialogs;
    DeskUnderTest desk(dialogs); // no device chosen
    RecordingSink sink;
    EXPECT_FALSE(desk.dispatch->refreshTimer().isActive());
    runFor(120);
    desk.dispatch->addFrameSink(&sink);
    desk.console.setSlider(2, 0);
    ASSERT_TRUE(runUntil([&] { return sink.frames().size() >= 3; }));
    EXPECT_EQ(sink.frames().back(), desk.console.state().dmxLevels);
    EXPECT_EQ(sink.frames().back()[2], 255);
    for (auto id : sink.threads())
        EXPECT_NE(id, std::this_thread::get_id()); // the output thread, not the console's
    EXPECT_TRUE(desk.ftdi->calls().empty());

    desk.dispatch->removeFrameSink(&sink);
    const size_t seen = sink.frames().size();
    runFor(200);
    EXPECT_EQ(sink.frames().size(), seen); // never called again
}

TEST(FrameSinks, EachTickSendsTheUsbFrameFirstAndStopComesWithTheClose)
{
    ScriptedDialogs dialogs;
    DeskUnderTest desk(dialogs);
    RecordingSink sink(desk.ftdi);
    desk.console.state().deviceType = "OpenDMXUSB";
    desk.dispatch->openDmxDevice();
    desk.console.updateLevels();
    desk.dispatch->addFrameSink(&sink);
    desk.dispatch->addFrameSink(&sink); // once is enough
    ASSERT_TRUE(runUntil([&] { return sink.frames().size() >= 4; }));
    desk.dispatch->setManualRefresh(true);
    runFor(100);
    // Each sink call comes right after its tick's USB frame (two writes each), once per tick.
    const auto before = sink.usbWritesBefore();
    ASSERT_FALSE(before.empty());
    EXPECT_GE(before[0], 2);
    EXPECT_EQ(before[0] % 2, 0);
    for (size_t k = 1; k < before.size(); ++k)
        EXPECT_EQ(before[k], before[k - 1] + 2);
    EXPECT_EQ(before.back(), desk.ftdi->count("FT_Write"));

    EXPECT_EQ(sink.stops, 0);
    desk.dispatch->closeDmxDevice();
    EXPECT_EQ(sink.stops, 1);
    desk.dispatch->removeFrameSink(&sink);
}

TEST(FrameSinks, SinksComeAndGoWhileTheRefreshRuns)
{
    ScriptedDialogs dialogs;
    DeskUnderTest desk(dialogs);
    desk.console.state().deviceType = "OpenDMXUSB";
    desk.dispatch->openDmxDevice();
    // Sinks added and removed (and deleted) from the console's thread, again and again.
    for (int round = 0; round < 20; ++round) {
        auto sink = std::make_unique<RecordingSink>();
        desk.dispatch->addFrameSink(sink.get());
        runFor(15);
        desk.dispatch->removeFrameSink(sink.get());
    }
    desk.dispatch->removeFrameSink(nullptr); // harmless
    EXPECT_TRUE(desk.dispatch->openDmx().isOpen());
}
