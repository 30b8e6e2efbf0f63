// The DMX USB Pro link against a fake widget at the far end of a real pseudo-terminal, and
// the decoding of widget replies.

#include "DeviceTestSupport.h"
#include "FakeWidget.h"

#include "devices/USBDMXPro.h"
#include "platform/SettingsStore.h"
#include "state/Lifecycle.h"
#include "support/FakeDeskWindows.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <algorithm>

using namespace lumi;
using namespace lumi::test;

namespace {

const QByteArray kAnnouncement = bytes({0x7E, 0x06, 0x01, 0x00, 0x00, 0xE7});
const QByteArray kSerialRequest = bytes({0x7E, 0x0A, 0x01, 0x00, 0x00, 0xE7});
// Serial number 00123456, least significant byte first.
const QByteArray kSerialReply = bytes({0x7E, 0x0A, 0x04, 0x00, 0x56, 0x34, 0x12, 0x00, 0xE7});

struct RecordingView : ProDialogView {
    void setInfoText(const QString& t) override { info = t; }
    void setResultText(const QString& t) override { result = t; }
    void addDeviceEntry(const QString& t, int data) override { entries.push_back({t, data}); }
    QString info;
    QString result;
    std::vector<std::pair<QString, int>> entries;
};

QByteArray frameOf(const std::array<uint8_t, 512>& levels)
{
    QByteArray f = bytes({0x7E, 0x06, 0x01, 0x02, 0x00});
    f.append(reinterpret_cast<const char*>(levels.data()), 512);
    f.append(static_cast<char>(0xE7));
    return f;
}

struct ProFixture : ::testing::Test {
    ScriptedDialogs dialogs;
    DeskUnderTest desk{dialogs};
    RecordingView view;
    USBDMXPro& pro() { return desk.dispatch->pro(); }
    ConsoleState& state() { return desk.console.state(); }
    void SetUp() override { pro().setDialogView(&view); }
};

} // namespace

TEST(ProNames, PortNumbersAndHexText)
{
    EXPECT_EQ(portDeviceName(1), "/dev/ttyUSB0");
    EXPECT_EQ(portDeviceName(16), "/dev/ttyUSB15");
    EXPECT_EQ(portDeviceName(0), "");
    EXPECT_EQ(hexBytes(bytes({0x7E, 0x06, 0x01, 0x00, 0xFF, 0x10, 0xE7})), "7E 6 1 0 FF 10 E7 ");
    EXPECT_EQ(hexBytes({}), "");
}

TEST_F(ProFixture, RepliesAreFoundDecodedAndRefused)
{
    QByteArray long601 = bytes({0x7E, 0x05, 0x55, 0x02});
    long601.append(QByteArray(596, 0x11));
    long601.append(static_cast<char>(0xE7));
    ASSERT_EQ(long601.size(), 601);
    QByteArray long600 = long601;
    long600.remove(4, 1);
    long600[2] = 0x54;

    struct Case {
        const char* what;
        QByteArray reply;
        int result;
        QString serial;
        QString resultLine;
        QStringList messages;
    };
    const std::vector<Case> cases = {
        {"serial number", kSerialReply, 10, "00123456", "serial number:  00123456", {}},
        {"noise before, junk after", bytes({0x01, 0xE7, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09}) + kSerialReply +
                                         bytes({0xAA, 0xE7}),
         10, "00123456", "serial number:  00123456", {}},
        {"end byte inside the serial", bytes({0x7E, 0x0A, 0x04, 0x00, 0xE7, 0x00, 0x99, 0x12, 0xE7}), 10, "129900E7",
         "serial number:  129900E7", {}},
        {"firmware", bytes({0x7E, 0x03, 0x05, 0x00, 0x2C, 0x01, 0x09, 0x01, 0x28, 0xE7}), 3, "", "Firmware: 1.44", {}},
        {"received DMX, four bytes", bytes({0x7E, 0x05, 0x00, 0xE7}), 5, "", "", {}},
        {"three bytes", bytes({0x7E, 0x05, 0xE7}), -1, "", "", {}},
        {"nothing", {}, -1, "", "", {}},
        {"no start byte", bytes({0x01, 0x02, 0x03, 0x04}), -2, "", "",
         {"Bad data received from widget, not start of message: 1 2 3 4 "}},
        {"601 bytes", long601, -3, "", "", {}},
        {"600 bytes", long600, 5, "", "", {}},
        {"serial reply cut short", bytes({0x7E, 0x0A, 0x02, 0x00, 0x56, 0x34, 0xE7}), 10, "", "",
         {"Reply from widget too short to decode: 7E A 2 0 56 34 E7 "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.clear();
        view = {};
        desk.dispatch->pro().setDialogView(&view);
        EXPECT_EQ(pro().parseProReply(c.reply), c.result);
        EXPECT_EQ(view.info, hexBytes(c.reply));
        EXPECT_EQ(view.result, c.resultLine);
        EXPECT_EQ(dialogs.messages(), c.messages);
        if (!c.serial.isEmpty())
            EXPECT_EQ(pro().serial(), c.serial);
    }
    // The firmware is forgotten at the start of every parse.
    pro().parseProReply(bytes({0x7E, 0x03, 0x05, 0x00, 0x2C, 0x01, 0x09, 0x01, 0x28, 0xE7}));
    EXPECT_EQ(pro().firmwareMsb(), 1);
    EXPECT_EQ(pro().firmwareLsb(), 44);
    pro().parseProReply(kSerialReply);
    EXPECT_EQ(pro().firmwareMsb(), 0);
    EXPECT_EQ(pro().firmwareLsb(), 0);
}

TEST_F(ProFixture, LinkSendsTheAnnouncementThenTheLatestFrame)
{
    FakeWidget widget;
    ASSERT_TRUE(widget.ok());
    desk.ports[3] = widget.path();
    state().deviceType = "DMXUSBpro";
    state().portNumber = 3;
    desk.console.setSlider(0, 0);
    state().dmxLevels[300] = 99; // no fader drives slot 301: the open clears it after its mix

    desk.dispatch->openDmxDevice();
    EXPECT_TRUE(dialogs.messages().isEmpty());
    EXPECT_EQ(state().proIsOpen, kTrue);
    EXPECT_EQ(state().dmxLevels[300], 0);

    // The widget got the current levels during the open, and the caption says connected
    // once the widget has taken them.
    ASSERT_TRUE(runEventsUntil([&] { return widget.messages().size() >= 2; }));
    EXPECT_TRUE(runEventsUntil([&] { return pro().isConfirmed(); }));
    EXPECT_EQ(desk.console.monitorCaption(), "DMX Output on Enttec USBDMX Pro port: 3 firmware: 0.0");
    auto m = widget.messages();
    EXPECT_EQ(m[0].raw, kAnnouncement);
    std::array<uint8_t, 512> atOpen{};
    atOpen[0] = 255;
    atOpen[300] = 99;
    EXPECT_EQ(m[1].raw, frameOf(atOpen));

    // A mix in a turn of its own gets a frame of its own.
    desk.console.setSlider(6, 0);
    ASSERT_TRUE(runEventsUntil([&] { return widget.messages().size() >= 3; }));
    EXPECT_EQ(widget.messages()[2].raw, frameOf(state().dmxLevels));

    // Mixes of one turn give one frame: the latest, the mixer's bytes in its slots.
    for (int f = 1; f <= 5; ++f)
        desk.console.setSlider(f, 100 - f * 20);
    ASSERT_TRUE(runEventsUntil([&] { return widget.messages().size() >= 4; }));
    runFor(100);
    m = widget.messages();
    ASSERT_EQ(m.size(), 4u);
    for (size_t i = 1; i < m.size(); ++i)
        EXPECT_EQ(m[i].raw.size(), 518);
    EXPECT_EQ(m.back().raw, frameOf(state().dmxLevels));
    EXPECT_EQ(static_cast<uint8_t>(m.back().data[1 + 5]), 255); // fader 6 at 100 %
    EXPECT_EQ(widget.framingErrors(), 0);

    QString line = " 513:7E 6 1 2 0 ";
    for (uint8_t v : state().dmxLevels)
        line += hexBytes(QByteArray(1, static_cast<char>(v)));
    line += "E7 ";
    EXPECT_EQ(desk.console.monitorMessage(), line);

    desk.dispatch->closeDmxDevice();
    EXPECT_EQ(state().proIsOpen, kFalse);
    EXPECT_FALSE(desk.serial->isOpen());
}

TEST_F(ProFixture, PortThatDoesNotOpenIsReportedWithTwoBlanks)
{
    state().deviceType = "DMXUSBpro";
    state().portNumber = 4; // nothing there
    desk.dispatch->openDmxDevice();
    EXPECT_EQ(dialogs.messages(), QStringList{"Failed to open USB DMX Pro on comm port:  4 - Check Settings, Device"});
    EXPECT_EQ(state().proIsOpen, kFalse);
    EXPECT_EQ(desk.console.monitorCaption(), "DMX Output");
    // Mixes go on; the message line says that nothing goes out, and shows no frame.
    desk.console.setSlider(0, 0);
    EXPECT_EQ(desk.console.monitorMessage(), "DMX USB Pro on port 4: not connected, nothing is sent");
}

TEST_F(ProFixture, ScanListsWidgetsAndOtherPortsAndAppends)
{
    FakeWidget widget(bytes({0x00, 0x33}) + kSerialReply);  // a reply after noise
    FakeWidget silent;                                        // opens, never answers
    FakeWidget shortReply(bytes({0x7E, 0x0A, 0x01, 0x00, 0x00, 0xE7})); // answers without a serial
    ASSERT_TRUE(widget.ok() && silent.ok() && shortReply.ok());
    desk.ports[2] = widget.path();
    desk.ports[5] = silent.path();
    desk.ports[16] = shortReply.path();

    pro().scanComPorts();
    const std::vector<std::pair<QString, int>> once = {
        {"Pro Widget - Com:  2 : 00123456", 2}, {"Com: 5", 0}, {"Com: 16", 0}};
    EXPECT_EQ(view.entries, once);
    EXPECT_TRUE(pro().portFoundAt(2) && pro().proFoundAt(2));
    EXPECT_TRUE(pro().portFoundAt(5) && !pro().proFoundAt(5));
    EXPECT_FALSE(pro().portFoundAt(1));
    EXPECT_FALSE(desk.serial->isOpen());
    // Every probed port got exactly the serial-number request.
    for (FakeWidget* w : {&widget, &silent, &shortReply}) {
        ASSERT_TRUE(w->waitForMessages(1));
        EXPECT_EQ(w->received(), kSerialRequest);
    }
    EXPECT_EQ(dialogs.messages(), QStringList{"Reply from widget too short to decode: 7E A 1 0 0 E7 "});

    pro().scanComPorts();
    EXPECT_EQ(view.entries.size(), 6u);
}

TEST_F(ProFixture, UnpluggedWidgetClosesThePortAndTheConsoleGoesOn)
{
    auto widget = std::make_unique<FakeWidget>();
    ASSERT_TRUE(widget->ok());
    desk.ports[1] = widget->path();
    state().deviceType = "DMXUSBpro";
    desk.dispatch->openDmxDevice();
    ASSERT_TRUE(runEventsUntil([&] { return widget->messages().size() >= 2; }));

    int closedOnError = 0;
    QObject::connect(desk.serial, &QtSerialPortControl::closedOnError, [&] { ++closedOnError; });
    widget->unplug();
    // Mixes keep coming; the port notices the loss at its next read or write.
    for (int i = 0; i < 20; ++i) {
        desk.console.setSlider(0, i);
        runFor(10);
    }
    runFor(200);
    EXPECT_FALSE(desk.serial->isOpen());
    EXPECT_EQ(closedOnError, 1);
    desk.console.setSlider(0, 50);
    // The monitor says the widget is away instead of showing frames that go nowhere.
    EXPECT_EQ(desk.console.monitorMessage(), "DMX USB Pro on port 1: disconnected, waiting for it");
    EXPECT_TRUE(desk.dispatch->pro().isWaiting());
    desk.dispatch->closeDmxDevice();
    EXPECT_FALSE(desk.dispatch->pro().isWaiting());
    EXPECT_TRUE(dialogs.messages().isEmpty());
}

TEST_F(ProFixture, SendAfterTheScanOrATestMovedThePortSendsNothingThere)
{
    FakeWidget link;
    FakeWidget other(kSerialReply);
    desk.ports[1] = link.path();
    desk.ports[2] = other.path();
    state().deviceType = "DMXUSBpro";
    desk.dispatch->openDmxDevice();
    ASSERT_TRUE(runEventsUntil([&] { return link.messages().size() >= 2; }));

    // The scan closes the shared port.
    pro().scanComPorts();
    desk.console.setSlider(0, 0);
    // A test opened the port under another number.
    desk.serial->setPortNumber(2);
    ASSERT_TRUE(desk.serial->open());
    desk.console.setSlider(0, 10);
    runFor(100);
    EXPECT_EQ(link.messages().size(), 3u); // announcement, open frame, the scan's request
    EXPECT_EQ(other.received(), kSerialRequest); // only the scan's request reached it
    EXPECT_TRUE(dialogs.messages().isEmpty());

    // Confirming the dialog again puts the link back on its own port.
    desk.dispatch->openDmxDevice();
    ASSERT_TRUE(runEventsUntil([&] { return link.messages().size() >= 5; }));
    EXPECT_EQ(link.messages()[3].raw, kAnnouncement);
}

TEST(ProStartUp, ConsoleStartedWithTheWidgetInItsSettingsDrivesIt)
{
    FakeWidget widget;
    ASSERT_TRUE(widget.ok());
    QTemporaryDir dir;
    SettingsStore settings(dir.path());
    settings.write("Lumivardenix", "Startup", "DeviceType", "DMXUSBpro");
    settings.write("Lumivardenix", "Startup", "PortNumber", "7");
    settings.write("Lumivardenix", "Startup", "numChannels", "8");
    ScriptedDialogs dialogs;
    FakeDeskWindows windows;
    DeskUnderTest desk(dialogs, 8);
    desk.console.state().numChannels = 0; // start-up reads the count
    desk.ports[7] = widget.path();
    Lifecycle life(desk.console, settings, dialogs, windows);
    life.startUp();

    // The announcement, then the levels of start-up (the open's mix and the first mix of
    // start-up come in one turn: one frame).
    ASSERT_TRUE(runEventsUntil([&] { return widget.messages().size() >= 2; }));
    desk.console.setSlider(7, 0);
    desk.console.setSlider(8 + 2, 0); // Scene B fader 3: dark with the crossfader on Scene A
    ASSERT_TRUE(runEventsUntil([&] {
        const auto got = widget.messages();
        return got.size() >= 3 && got.back().raw == frameOf(desk.console.state().dmxLevels);
    }));
    const auto m = widget.messages();
    ASSERT_LE(m.size(), 4u);
    EXPECT_EQ(m[0].raw, kAnnouncement);
    for (size_t i = 1; i < m.size(); ++i)
        EXPECT_EQ(m[i].raw.size(), 518);
    EXPECT_EQ(m.back().raw, frameOf(desk.console.state().dmxLevels));
    EXPECT_EQ(static_cast<uint8_t>(m.back().data[8]), 255);
    EXPECT_EQ(desk.console.monitorCaption(), "DMX Output on Enttec USBDMX Pro port: 7 firmware: 0.0");

    life.shutDown();
    EXPECT_FALSE(desk.serial->isOpen());
    EXPECT_EQ(desk.console.state().proIsOpen, kFalse);
    EXPECT_EQ(widget.framingErrors(), 0);
}

TEST_F(ProFixture, WidgetUnpluggedMidShowComesBackAndGetsTheCurrentLevelsByItself)
{
    // Port 1 is a device node that comes and goes with the widget, like /dev/ttyUSB0 does
    // (a pseudo-terminal's own name may be taken by another one at once).
    QTemporaryDir dir;
    const QString node = dir.path() + "/ttyUSB0";
    auto widget = std::make_unique<FakeWidget>();
    ASSERT_TRUE(widget->ok());
    ASSERT_TRUE(QFile::link(widget->path(), node));
    desk.ports[1] = node;
    state().deviceType = "DMXUSBpro";
    desk.dispatch->openDmxDevice();
    desk.console.setSlider(0, 0);
    ASSERT_TRUE(runEventsUntil([&] {
        const auto got = widget->messages();
        return got.size() >= 2 && got.back().raw == frameOf(state().dmxLevels);
    }));

    // The widget goes away mid-show; the operator goes on moving faders.
    QFile::remove(node);
    widget->unplug();
    const QString waiting = "DMX USB Pro on port 1: disconnected, waiting for it";
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 300 && desk.console.monitorMessage() != waiting && t.elapsed() < 5000; ++i) {
        desk.console.setSlider(1, i % 101);
        runFor(10);
    }
    ASSERT_EQ(desk.console.monitorMessage(), waiting);
    EXPECT_EQ(desk.console.monitorCaption(), "DMX Output on Enttec USBDMX Pro port: 1: disconnected");
    desk.console.setSlider(2, 0);  // changes while it is away are not lost
    desk.console.setSlider(1, 40);
    runFor(600);
    EXPECT_EQ(desk.console.monitorMessage(), waiting); // still waiting, no stream of anything

    // It comes back on the same port: the link reopens it without the operator.
    FakeWidget back;
    ASSERT_TRUE(back.ok());
    ASSERT_TRUE(QFile::link(back.path(), node));
    t.restart();
    while (back.messages().size() < 2 && t.elapsed() < 5000)
        runFor(20);
    auto m = back.messages();
    ASSERT_GE(m.size(), 2u);
    EXPECT_EQ(m[0].raw, kAnnouncement);
    EXPECT_EQ(m[1].raw, frameOf(state().dmxLevels));
    EXPECT_EQ(static_cast<uint8_t>(m[1].data[1 + 2]), 255); // fader 3, moved while it was away
    EXPECT_EQ(desk.console.monitorCaption(), "DMX Output on Enttec USBDMX Pro port: 1 firmware: 0.0");
    EXPECT_TRUE(desk.console.monitorMessage().startsWith(" 513:7E 6 1 2 0 "));
    EXPECT_LE(dialogs.messages().size(), 1);

    // And the show goes on.
    desk.console.setSlider(3, 0);
    ASSERT_TRUE(runEventsUntil([&] { return back.messages().size() >= 3; }));
    EXPECT_EQ(back.messages().back().raw, frameOf(state().dmxLevels));
    EXPECT_EQ(back.framingErrors(), 0);
}

namespace {

// A console of 512 faders on the DMX USB Pro stand-in, with the link open and the widget
// known to be there. A pseudo-terminal's driver keeps no count of the bytes it holds for the
// far end (TIOCOUTQ says 0), so the stand-in counts them as a USB serial driver does: what
// the port handed to the system and the widget has not read yet.
struct ProUnderPressure : ::testing::Test {
    ScriptedDialogs dialogs;
    DeskUnderTest desk{dialogs, 512};
    FakeWidget widget;
    int drops = 0;
    const QString connected = "DMX Output on Enttec USBDMX Pro port: 1 firmware: 0.0";

    ConsoleState& state() { return desk.console.state(); }
    void SetUp() override
    {
        ASSERT_TRUE(widget.ok());
        desk.ports[1] = widget.path();
        QObject::connect(desk.serial, &QtSerialPortControl::closedOnError, [this] { ++drops; });
        desk.serial->setOutputQueue(
            [this](qintptr) { return desk.serial->bytesHandedToSystem() - widget.bytesTaken(); });
        state().deviceType = "DMXUSBpro";
        desk.dispatch->openDmxDevice();
        ASSERT_TRUE(runEventsUntil([&] { return desk.console.monitorCaption() == connected && widget.messages().size() >= 2; }));
    }
    // A cue load: 500 faders set in one go, one mix each.
    void burst(int seed)
    {
        const quint64 before = desk.console.mixCount();
        for (int i = 0; i < 500; ++i)
            desk.console.setSlider(i, (state().sliderChan[i] + 1 + (i * 37 + seed * 11) % 100) % 101);
        ASSERT_EQ(desk.console.mixCount() - before, 500u);
    }
    bool widgetHasTheCurrentLevels()
    {
        const auto m = widget.messages();
        return !m.empty() && m.back().raw == frameOf(state().dmxLevels);
    }
    std::vector<FakeWidget::Message> since(size_t mark)
    {
        auto m = widget.messages();
        return {m.begin() + static_cast<std::ptrdiff_t>(std::min(mark, m.size())), m.end()};
    }
    static int announcements(const std::vector<FakeWidget::Message>& m)
    {
        return static_cast<int>(std::count_if(m.begin(), m.end(), [](const auto& x) { return x.raw == kAnnouncement; }));
    }
    // Nothing was lost or broken on the way, and the link never let go of the port.
    void expectTheLinkHeld()
    {
        EXPECT_EQ(widget.framingErrors(), 0);
        EXPECT_EQ(drops, 0);
        EXPECT_TRUE(desk.serial->isOpen());
        EXPECT_FALSE(desk.dispatch->pro().isWaiting());
        EXPECT_EQ(desk.console.monitorCaption(), connected);
        EXPECT_TRUE(dialogs.messages().isEmpty());
    }
};

} // namespace

TEST_F(ProUnderPressure, BurstOf500MixesGivesTheWidgetOneWholeFrameOfTheLatestLevels)
{
    const size_t mark = widget.mark();
    burst(1);
    ASSERT_TRUE(runEventsUntil([&] { return widgetHasTheCurrentLevels(); }));
    runFor(200); // nothing else follows
    const auto m = since(mark);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].raw, frameOf(state().dmxLevels));
    expectTheLinkHeld();
}

TEST_F(ProUnderPressure, WidgetThatStopsReadingForFiveSecondsGetsTheCurrentLevelsFirst)
{
    widget.pause();
    const size_t mark = widget.mark();
    burst(2);
    runFor(5000); // the widget reads nothing meanwhile
    widget.resume();
    ASSERT_TRUE(runEventsUntil([&] { return widgetHasTheCurrentLevels(); }));
    runFor(200);
    const auto m = since(mark);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].raw, frameOf(state().dmxLevels)); // the first frame read: the current levels
    EXPECT_EQ(announcements(m), 0);                   // no reconnect
    expectTheLinkHeld();
}

TEST_F(ProUnderPressure, FadeWhileTheWidgetDoesNotReadForFiveSecondsLeavesNoOldFramesInTheSystem)
{
    widget.pause();
    const size_t mark = widget.mark();
    const quint64 written = desk.dispatch->pro().framesWritten();
    QElapsedTimer stall;
    stall.start();
    // A fade: a mix every few milliseconds, each in a turn of its own, for as long as the
    // system's buffer would take dozens of frames, and a cue load on top.
    for (int tick = 0; tick < 1000 && stall.elapsed() < 4000; ++tick) {
        desk.console.setSlider(tick % 16, tick % 101);
        runFor(3);
    }
    burst(3);
    runFor(static_cast<int>(std::max<qint64>(0, 5000 - stall.elapsed())));
    // The one frame that went out before the widget was seen not to read; the latest waits
    // in the console, not in the system.
    const quint64 duringStall = desk.dispatch->pro().framesWritten() - written;
    EXPECT_LE(duringStall, 1u);
    EXPECT_TRUE(desk.serial->isWriting());
    EXPECT_LE(desk.serial->bytesHandedToSystem() - widget.bytesTaken(), USBDMXPro::kFrameSize);

    widget.resume();
    ASSERT_TRUE(runEventsUntil([&] { return widgetHasTheCurrentLevels(); }));
    runFor(200);
    const auto m = since(mark);
    // At most the frame that was on its way when the widget stopped, then the current
    // levels: every frame whole, no queue of old ones, no reconnect.
    ASSERT_GE(m.size(), 1u);
    EXPECT_LE(m.size(), 2u);
    EXPECT_EQ(m.back().raw, frameOf(state().dmxLevels));
    EXPECT_EQ(m.size(), desk.dispatch->pro().framesWritten() - written);
    EXPECT_EQ(announcements(m), 0);
    expectTheLinkHeld();
}

TEST_F(ProUnderPressure, FullBufferIsBackPressureButAWidgetThatGoesAwayIsLost)
{
    widget.pause();
    const size_t mark = widget.mark();
    int pressure = 0;
    QObject::connect(desk.serial, &QtSerialPortControl::backPressure, [&] { ++pressure; });
    // Frames written straight to the port, far more than the system holds.
    std::array<uint8_t, 512> levels{};
    int accepted = 0;
    for (int i = 0; i < 100; ++i) {
        levels[0] = static_cast<uint8_t>(i);
        if (desk.serial->write(frameOf(levels)))
            ++accepted;
    }
    runFor(300);
    EXPECT_GT(pressure, 0);
    EXPECT_EQ(drops, 0);
    EXPECT_TRUE(desk.serial->isOpen());
    EXPECT_TRUE(desk.serial->isWriting());

    // It reads again: everything the port took arrives, whole and in order.
    widget.resume();
    ASSERT_TRUE(runEventsUntil([&] { return since(mark).size() >= static_cast<size_t>(accepted); }));
    EXPECT_TRUE(runEventsUntil([&] { return !desk.serial->isWriting(); }));
    const auto m = since(mark);
    ASSERT_EQ(m.size(), static_cast<size_t>(accepted));
    for (int i = 0; i < accepted; ++i)
        EXPECT_EQ(static_cast<uint8_t>(m[i].data[1]), i);
    EXPECT_EQ(widget.framingErrors(), 0);

    // Full again, then the widget goes away: that is a lost device.
    widget.pause();
    for (int i = 0; i < 60; ++i)
        desk.serial->write(frameOf(levels));
    widget.unplug();
    EXPECT_TRUE(runEventsUntil([&] { return drops == 1; }));
    EXPECT_FALSE(desk.serial->isOpen());
}

TEST_F(ProFixture, CaptionSaysConnectedOnlyOnceAWriteWentThrough)
{
    FakeWidget widget;
    ASSERT_TRUE(widget.ok());
    desk.ports[1] = widget.path();
    // The widget takes nothing, and the system's buffer toward it is full already.
    widget.pause();
    long filled = 0;
    {
        const int fd = ::open(widget.path().toLocal8Bit().constData(), O_WRONLY | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        const QByteArray chunk(512, '\0');
        for (int i = 0; i < 1000; ++i) {
            const ssize_t n = ::write(fd, chunk.constData(), static_cast<size_t>(chunk.size()));
            if (n <= 0)
                break;
            filled += n;
        }
        ::close(fd);
        ASSERT_LT(filled, 512 * 1000);
    }
    widget.discardNext(filled);
    // The pseudo-terminal's driver keeps no count of what it holds: the stand-in's count.
    desk.serial->setOutputQueue([&](qintptr) {
        return desk.serial->bytesHandedToSystem() - std::max(0L, widget.bytesTaken() - filled);
    });
    const QString connected = "DMX Output on Enttec USBDMX Pro port: 1 firmware: 0.0";
    state().deviceType = "DMXUSBpro";
    desk.dispatch->openDmxDevice();
    EXPECT_EQ(state().proIsOpen, kTrue);
    runFor(300);
    EXPECT_NE(desk.console.monitorCaption(), connected);
    EXPECT_TRUE(desk.serial->isOpen());

    widget.resume();
    EXPECT_TRUE(runEventsUntil([&] { return desk.console.monitorCaption() == connected; }));
    EXPECT_TRUE(runEventsUntil([&] {
        const auto m = widget.messages();
        return !m.empty() && m.back().raw == frameOf(state().dmxLevels);
    }));
    EXPECT_EQ(widget.framingErrors(), 0);
}

TEST_F(ProFixture, ClosingWhileAFrameIsHalfWayOutFinishesItAndReopeningStartsClean)
{
    FakeWidget widget;
    ASSERT_TRUE(widget.ok());
    desk.ports[1] = widget.path();
    state().deviceType = "DMXUSBpro";
    desk.dispatch->openDmxDevice();
    ASSERT_TRUE(runEventsUntil([&] { return widget.messages().size() >= 2; }));

    // The widget stops reading; faders move until the system is full and the port holds the
    // rest of a frame the system has begun to take.
    widget.pause();
    QElapsedTimer t;
    t.start();
    for (int i = 0; desk.serial->bytesToWrite() == 0 && t.elapsed() < 5000; ++i) {
        desk.console.setSlider(i % 16, i % 101);
        runFor(3);
    }
    ASSERT_GT(desk.serial->bytesToWrite(), 0);
    ASSERT_LT(desk.serial->bytesToWrite(), USBDMXPro::kFrameSize);

    // The operator closes the output; the widget reads again a moment later.
    std::thread reader([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        widget.resume();
    });
    desk.dispatch->closeDmxDevice();
    reader.join();
    EXPECT_FALSE(desk.serial->isOpen());
    EXPECT_EQ(state().proIsOpen, kFalse);
    // Everything the widget gets is whole: the frame in progress was finished, not cut.
    ASSERT_TRUE(runEventsUntil([&] { return !widget.received().isEmpty() && widget.received().size() % USBDMXPro::kFrameSize == 6; }));
    runFor(200);
    EXPECT_EQ(widget.framingErrors(), 0);
    EXPECT_EQ(widget.received().size() % USBDMXPro::kFrameSize, 6); // the announcement and whole frames

    // Reopened: the announcement and the current levels, both whole.
    const size_t mark = widget.mark();
    desk.dispatch->openDmxDevice();
    desk.console.setSlider(5, 0);
    ASSERT_TRUE(runEventsUntil([&] {
        const auto m = widget.messages();
        return m.size() >= mark + 2 && m.back().raw == frameOf(state().dmxLevels);
    }));
    const auto m = widget.messages();
    EXPECT_EQ(m[mark].raw, kAnnouncement);
    EXPECT_EQ(widget.framingErrors(), 0);
    EXPECT_TRUE(dialogs.messages().isEmpty());
}
