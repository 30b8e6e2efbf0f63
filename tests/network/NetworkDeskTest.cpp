// The network outputs in a whole desk: the device dialog's boxes, the settings they are
// kept in, start-up, and a fader move reaching a receiver on loopback.

#include "NetTestSupport.h"

#include "devices/frmDevice_ui.h"
#include "network/ArtNetPackets.h"
#include "network/NetworkConfig.h"
#include "platform/HelpViewer.h"
#include "platform/ScriptedDialogs.h"
#include "platform/SettingsStore.h"
#include "windows/Desk.h"
#include "windows/frmMain.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace lumi;
using namespace lumi::test;

namespace {

class NoHelp : public HelpViewer {
public:
    bool showContents() override { return false; }
    bool showTopic(const QString&) override { return false; }
    void closeAll() override {}
};

struct NetworkDesk {
    NetworkDesk() : settings(dir.path())
    {
        put("currentShow", dir.path() + "/none.shw");
    }
    void put(const QString& key, const QString& value) { settings.write("Lumivardenix", "Startup", key, value); }
    QString stored(const QString& key) { return settings.read("Lumivardenix", "Startup", key, "<absent>"); }
    void start()
    {
        desk = std::make_unique<Desk>(dialogs, settings, help);
        desk->start();
        dialogs.clear(); // the start-up show is not there
    }
    OutputDevices& devices() { return desk->outputDevices(); }
    frmDevice* dialog()
    {
        desk->showDeviceDialog();
        return devices().dialog();
    }
    static void type(QLineEdit* box, const QString& text)
    {
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, text);
    }

    QTemporaryDir dir;
    SettingsStore settings;
    ScriptedDialogs dialogs;
    NoHelp help;
    std::unique_ptr<Desk> desk;
};

using PeerDatagram = LoopbackPeer::Datagram;

std::vector<uint8_t> slotsOf(const std::vector<uint8_t>& packet, size_t offset)
{
    return {packet.begin() + static_cast<long>(offset), packet.end()};
}

} // namespace

TEST(NetworkDesk, BothOutputsAreOffUntilTheOperatorEnablesThem)
{
    NetworkDesk t;
    t.start();
    OutputDispatch& dispatch = t.devices().dispatch();
    EXPECT_FALSE(dispatch.hasFrameSink(&t.devices().network().artNet()));
    EXPECT_FALSE(dispatch.hasFrameSink(&t.devices().network().sacn()));
    EXPECT_FALSE(dispatch.refreshTimer().isActive());
    EXPECT_EQ(t.desk->console().state().artNetEnabled, kFalse);
    EXPECT_EQ(t.devices().network().artNet().ARTSocket.state(), QAbstractSocket::UnconnectedState);

    frmDevice* dlg = t.dialog();
    EXPECT_FALSE(dlg->chkArtNet->isChecked());
    EXPECT_FALSE(dlg->chkSacn->isChecked());
    EXPECT_EQ(dlg->txtArtNetUniverse->text(), "0");
    EXPECT_EQ(dlg->txtSacnUniverse->text(), "1");
    EXPECT_EQ(dlg->txtArtNetDestination->text(), "");
    EXPECT_EQ(dlg->txtSacnDestination->text(), "");
    // The CID is made once and kept, whether or not sACN is on.
    EXPECT_EQ(t.stored(kKeySacnCid).size(), 36);
}

TEST(NetworkDesk, EnableArtNetTakesEffectOnOkAndIsStored)
{
    NetworkDesk t;
    t.put(kKeyArtNetBindAddress, "127.0.22.2");
    t.start();
    LoopbackPeer receiver(loopback(22, 3), 6454);
    ASSERT_TRUE(receiver.ok());

    frmDevice* dlg = t.dialog();
    dlg->chkArtNet->click();
    NetworkDesk::type(dlg->txtArtNetUniverse, "261");
    NetworkDesk::type(dlg->txtArtNetDestination, "127.0.22.3");
    EXPECT_FALSE(t.devices().dispatch().hasFrameSink(&t.devices().network().artNet())); // not before OK
    dlg->cmdOK->click();
    // Art-Net goes alongside the USB interface chosen (none is plugged in here).
    EXPECT_EQ(t.dialogs.messages(), QStringList{"Failed to open Enttec Open DMX USB device! Check that it is plugged in, and that you may use it: without root this needs the udev rule 70-lumivardenix-dmx.rules (see the README)."});
    EXPECT_FALSE(dlg->isVisible());

    EXPECT_EQ(t.stored(kKeyArtNetEnabled), "1");
    EXPECT_EQ(t.stored(kKeyArtNetUniverse), "261");
    EXPECT_EQ(t.stored(kKeyArtNetDestination), "127.0.22.3");
    EXPECT_EQ(t.desk->console().state().artNetEnabled, kTrue);
    EXPECT_TRUE(t.devices().dispatch().refreshTimer().isActive());
    EXPECT_EQ(dlg->lblArtNetSendsTo->text(), "Sends to: 127.0.22.3");

    // A fader move reaches the receiver with the very next refresh: the first ArtDmx sent
    // after the move (the next sequence number) carries the new levels.
    ASSERT_TRUE(receiver.waitFor(1)); // the poll
    t.desk->console().setSlider(0, 0);
    const auto expected = t.desk->console().state().dmxLevels;
    ASSERT_NE(expected[0], 0);
    const uint8_t seq = t.devices().network().artNet().lastSequence();
    const uint8_t next = seq >= 255 ? 1 : uint8_t(seq + 1);
    const PeerDatagram* first = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& d : receiver.received)
            if (d.bytes.size() == 530 && d.bytes[12] == next)
                first = &d;
        return first != nullptr;
    }, 5000));
    EXPECT_EQ(slotsOf(first->bytes, 18), std::vector<uint8_t>(expected.begin(), expected.end()));
    const auto dmx = first->bytes;
    EXPECT_EQ(dmx[14], 261 & 0xFF);
    EXPECT_EQ(dmx[15], 261 >> 8);

    // Unticked and OK: Art-Net lets go of its port and stops.
    t.dialog();
    dlg->chkArtNet->click();
    dlg->cmdOK->click();
    EXPECT_EQ(t.stored(kKeyArtNetEnabled), "0");
    EXPECT_FALSE(t.devices().dispatch().hasFrameSink(&t.devices().network().artNet()));
    EXPECT_EQ(t.desk->console().state().artNetEnabled, kFalse);
}

TEST(NetworkDesk, BoxesThatMakeNoSenseAreRefusedAndTheDialogStays)
{
    NetworkDesk t;
    t.start();
    frmDevice* dlg = t.dialog();
    const struct {
        QLineEdit* box;
        const char* text;
        const char* message;
    } cases[] = {
        {dlg->txtArtNetUniverse, "32768", "The Art-Net universe must be a whole number from 0 to 32767."},
        {dlg->txtArtNetUniverse, "-1", "The Art-Net universe must be a whole number from 0 to 32767."},
        {dlg->txtArtNetUniverse, "two", "The Art-Net universe must be a whole number from 0 to 32767."},
        {dlg->txtArtNetDestination, "10.0.0", "The Art-Net destination must be an IPv4 address such as 2.255.255.255, "
                                              "or empty to send to the network's broadcast address."},
        {dlg->txtSacnUniverse, "0", "The sACN universe must be a whole number from 1 to 63999."},
        {dlg->txtSacnUniverse, "64000", "The sACN universe must be a whole number from 1 to 63999."},
        {dlg->txtSacnDestination, "host.example", "The sACN destination must be an IPv4 address, or empty to send to "
                                                  "the universe's multicast group."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const QString before = c.box->text();
        NetworkDesk::type(c.box, c.text);
        t.dialogs.clear();
        dlg->cmdOK->click();
        EXPECT_EQ(t.dialogs.messages(), QStringList{c.message});
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_EQ(t.stored(kKeyArtNetEnabled), "<absent>");
        NetworkDesk::type(c.box, before);
    }
}

TEST(NetworkDesk, StartUpReadsTheSettingsAndShutDownSaysGoodbye)
{
    NetworkDesk t;
    t.put(kKeyArtNetEnabled, "1");
    t.put(kKeyArtNetUniverse, "3");
    t.put(kKeyArtNetBindAddress, "127.0.23.2");
    t.put(kKeyArtNetDestination, "127.0.23.3");
    t.put(kKeySacnEnabled, "1");
    t.put(kKeySacnUniverse, "9");
    t.put(kKeySacnDestination, "127.0.23.3");
    LoopbackPeer artReceiver(loopback(23, 3), 6454);
    LoopbackPeer sacnReceiver(loopback(23, 3), 5568);
    ASSERT_TRUE(artReceiver.ok() && sacnReceiver.ok());
    t.start();
    OutputDevices& d = t.devices();
    EXPECT_TRUE(d.dispatch().hasFrameSink(&d.network().artNet()));
    EXPECT_TRUE(d.dispatch().hasFrameSink(&d.network().sacn()));
    EXPECT_TRUE(d.dispatch().refreshTimer().isActive());
    const QString cid = t.stored(kKeySacnCid);
    ASSERT_EQ(cid.size(), 36);

    ASSERT_TRUE(sacnReceiver.waitFor(1));
    ASSERT_TRUE(artReceiver.waitFor(2)); // a poll and an ArtDmx
    frmDevice* dlg = t.dialog(); // looking at the dialog never interrupts the output
    EXPECT_TRUE(dlg->chkArtNet->isChecked());
    EXPECT_TRUE(dlg->chkSacn->isChecked());
    EXPECT_EQ(dlg->txtSacnUniverse->text(), "9");
    auto countOf = [](const std::vector<LoopbackPeer::Datagram>& got, auto&& pick) {
        return std::count_if(got.begin(), got.end(), [&](const auto& d) { return pick(d.bytes); });
    };
    auto isArtDmx = [](const std::vector<uint8_t>& b) { return b.size() == 530 && b[9] == 0x50; };
    auto isBye = [](const std::vector<uint8_t>& b) {
        const auto m = sacn::parseDataPacket(b);
        return m && (m->options & sacn::kOptionTerminated);
    };
    const auto artBefore = countOf(artReceiver.received, isArtDmx);
    const size_t sacnBefore = sacnReceiver.received.size();
    ASSERT_TRUE(waitUntil([&] {
        return countOf(artReceiver.received, isArtDmx) >= artBefore + 10 && sacnReceiver.received.size() >= sacnBefore + 10;
    }, 10000));
    EXPECT_EQ(countOf(sacnReceiver.received, isBye), 0);
    dlg->close(); // closed without OK: still sending
    const auto artAfter = countOf(artReceiver.received, isArtDmx);
    ASSERT_TRUE(waitUntil([&] { return countOf(artReceiver.received, isArtDmx) >= artAfter + 5; }, 10000));
    EXPECT_EQ(countOf(sacnReceiver.received, isBye), 0);
    dlg = t.dialog();
    dlg->cmdOK->click();
    // OK with nothing changed: the ArtDmx go on and no sACN stream ends.
    const auto artAtOk = countOf(artReceiver.received, isArtDmx);
    ASSERT_TRUE(waitUntil([&] { return countOf(artReceiver.received, isArtDmx) >= artAtOk + 5; }, 10000));
    EXPECT_EQ(countOf(sacnReceiver.received, isBye), 0);

    t.desk->console().setSlider(1, 0);
    const auto levels = t.desk->console().state().dmxLevels;
    ASSERT_TRUE(waitUntil([&] {
        return !sacnReceiver.received.empty() &&
               slotsOf(sacnReceiver.received.back().bytes, 126) == std::vector<uint8_t>(levels.begin(), levels.end());
    }));
    const auto m = sacn::parseDataPacket(sacnReceiver.received.back().bytes);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->universe, 9);
    EXPECT_EQ(m->options, 0);

    sacnReceiver.received.clear();
    t.desk->shutDown();
    ASSERT_TRUE(sacnReceiver.waitFor(3));
    int terminated = 0;
    for (const auto& p : sacnReceiver.received)
        if (auto pm = sacn::parseDataPacket(p.bytes); pm && (pm->options & sacn::kOptionTerminated))
            ++terminated;
    EXPECT_EQ(terminated, 3);

    // The next run keeps the same CID.
    t.desk.reset();
    t.start();
    EXPECT_EQ(t.stored(kKeySacnCid), cid);
}

// Another console sending the console's universe: the monitor's message line and the
// dialog's node list say so.
TEST(NetworkDesk, AnotherConsoleOnTheUniverseIsSaidOnTheMonitorAndInTheNodeList)
{
    NetworkDesk t;
    t.put(kKeyArtNetEnabled, "1");
    t.put(kKeyArtNetUniverse, "0");
    t.put(kKeyArtNetBindAddress, "127.0.34.2");
    t.put(kKeyArtNetDestination, "127.0.34.3");
    t.start();
    LoopbackPeer otherDesk(loopback(34, 4), 6454);
    ASSERT_TRUE(otherDesk.ok());
    otherDesk.send(artnet::buildArtDmx(1, 0, {}), loopback(34, 2), 6454);
    const QString warning = "another console sends universe 0 from 127.0.34.4";
    ASSERT_TRUE(waitUntil([&] { return t.desk->console().monitorMessage() == warning; }, 5000))
        << t.desk->console().monitorMessage().toStdString();
    frmDevice* dlg = t.dialog();
    ASSERT_TRUE(waitUntil([&] { return !dlg->lstArtNetNodes->findItems(warning, Qt::MatchExactly).isEmpty(); }));
}
