// Settings > OSC on the offscreen platform: enabling it from the dialog makes liblo's
// oscsend move a fader, every field is checked, a port another program holds is reported
// and the listener that ran before keeps running, Cancel changes nothing, and OSC that
// cannot listen at start is told to the operator and shown on the fader window's status line.
#include "OscTestSupport.h"

#include "osc/OscControl.h"
#include "osc/frmOsc_ui.h"
#include "support/DeskFixture.h"
#include "support/WaitUntil.h"
#include "windows/frmMain.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QUdpSocket>

using namespace lumi;

namespace {

// A UDP port of 127.0.0.1 that nobody holds at the moment.
quint16 freeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0, QAbstractSocket::DontShareAddress);
    return probe.localPort();
}

struct DialogDesk : DeskFixture {
    using DeskFixture::DeskFixture;
    ~DialogDesk() { desk->osc().stop(); }
    std::unique_ptr<frmOsc> open()
    {
        auto d = std::make_unique<frmOsc>(desk->osc(), dialogs, &settings);
        d->show();
        return d;
    }
    // Types into the dialog's fields as the operator would, then presses Return.
    static void fill(frmOsc& d, bool enabled, const QString& port, const QString& listen, const QString& allow = {})
    {
        auto* chk = d.findChild<QCheckBox*>("chkOscEnabled");
        if (chk->isChecked() != enabled) {
            chk->setFocus();
            QTest::keyClick(chk, Qt::Key_Space);
        }
        for (auto [name, text] : {std::pair{"txtOscPort", port}, {"txtOscListenAddress", listen}, {"txtOscAllow", allow}}) {
            auto* e = d.findChild<QLineEdit*>(name);
            e->setFocus();
            e->selectAll();
            QTest::keyClick(e, Qt::Key_Backspace);
            QTest::keyClicks(e, text);
        }
    }
    static void pressReturn(frmOsc& d) { QTest::keyClick(d.findChild<QLineEdit*>("txtOscAllow"), Qt::Key_Return); }
    // Channel 1 of the live scene (Scene A while the crossfader stands at 0), in percent.
    int channel1() { return 100 - desk->console().state().sliderChan[0]; }
};

} // namespace

TEST(OscDialog, EnablingItMakesOscsendMoveAFader)
{
    DialogDesk f;
    auto d = f.open();
    EXPECT_FALSE(d->findChild<QCheckBox*>("chkOscEnabled")->isChecked()) << "off by default";
    EXPECT_EQ(d->findChild<QLineEdit*>("txtOscPort")->text(), "8000");
    EXPECT_EQ(d->findChild<QLineEdit*>("txtOscListenAddress")->text(), "");
    EXPECT_FALSE(d->findChild<QCheckBox*>("chkOscReply")->isChecked());
    for (const char* name : {"txtOscPort", "txtOscListenAddress", "txtOscAllow"})
        EXPECT_FALSE(d->findChild<QLineEdit*>(name)->accessibleName().isEmpty()) << name;
    EXPECT_EQ(d->findChild<QLabel*>("lblOscState")->text(), "OSC is off.");

    const quint16 port = freeUdpPort();
    DialogDesk::fill(*d, true, QString::number(port), "127.0.0.1", "127.0.0.1, 10.0.0.0/8");
    DialogDesk::pressReturn(*d);
    ASSERT_EQ(d->result(), QDialog::Accepted) << f.dialogs.messages().join("; ").toStdString();
    EXPECT_TRUE(f.dialogs.messages().isEmpty());
    ASSERT_TRUE(f.desk->osc().isRunning());
    EXPECT_EQ(f.desk->osc().listeningPort(), port);
    EXPECT_EQ(f.stored("OscEnabled"), "1");
    EXPECT_EQ(f.stored("OscPort"), QString::number(port));
    EXPECT_EQ(f.stored("OscListenAddress"), "127.0.0.1");
    EXPECT_EQ(f.stored("OscAllow"), "127.0.0.1, 10.0.0.0/8");

    ASSERT_TRUE(oscsend(port, {"/lumi/channel/1", "f", "0.5"}));
    EXPECT_TRUE(waitUntil([&] { return f.channel1() == 50; }, 10000)) << f.channel1();

    // Open again: the fields show what is in force; switching off stops the listener.
    auto again = f.open();
    EXPECT_TRUE(again->findChild<QCheckBox*>("chkOscEnabled")->isChecked());
    EXPECT_EQ(again->findChild<QLineEdit*>("txtOscPort")->text(), QString::number(port));
    EXPECT_EQ(again->findChild<QLabel*>("lblOscState")->text(),
              QStringLiteral("Listening on port %1 of 127.0.0.1.").arg(port));
    DialogDesk::fill(*again, false, QString::number(port), "127.0.0.1", "127.0.0.1, 10.0.0.0/8");
    again->findChild<QPushButton*>("cmdOK")->click();
    EXPECT_EQ(again->result(), QDialog::Accepted);
    EXPECT_FALSE(f.desk->osc().isRunning());
    EXPECT_EQ(f.stored("OscEnabled"), "0");
}

TEST(OscDialog, EachFieldIsCheckedAndAFaultChangesNothing)
{
    struct Case {
        const char* port;
        const char* listen;
        const char* allow;
        const char* message; // a part of the one message shown
    };
    const Case cases[] = {
        {"0", "", "", "The OSC port is a number from 1 to 65535."},
        {"65536", "", "", "The OSC port is a number from 1 to 65535."},
        {"80a", "", "", "The OSC port is a number from 1 to 65535."},
        {"", "", "", "The OSC port is a number from 1 to 65535."},
        {"9000", "300.1.1.1", "", "\"300.1.1.1\" is not an IP address"},
        {"9000", "localhost", "", "\"localhost\" is not an IP address"},
        {"9000", "", "192.168.1.20, 10.0.0.0/33", "\"10.0.0.0/33\" is not an address or a subnet"},
        {"9000", "", "10.0.0.1; 10.0.0.2", "\"10.0.0.1; 10.0.0.2\" is not an address or a subnet"},
        {"9000", "", "mixer.local", "\"mixer.local\" is not an address or a subnet"},
    };
    for (const Case& c : cases) {
        const std::string name = std::string(c.port) + " / " + c.listen + " / " + c.allow;
        DialogDesk f;
        auto d = f.open();
        DialogDesk::fill(*d, true, c.port, c.listen, c.allow);
        d->findChild<QPushButton*>("cmdOK")->click();
        EXPECT_NE(d->result(), QDialog::Accepted) << name;
        EXPECT_TRUE(d->isVisible()) << name << ": the dialog stays open to mend the field";
        ASSERT_EQ(f.dialogs.messages().size(), 1) << name;
        EXPECT_TRUE(f.dialogs.messages().first().contains(c.message)) << name << ": " << f.dialogs.messages().first().toStdString();
        EXPECT_FALSE(f.desk->osc().isRunning()) << name;
        EXPECT_EQ(f.desk->osc().settings(), OscSettings{}) << name;
        EXPECT_EQ(f.stored("OscEnabled"), "<absent>") << name;
    }
}

TEST(OscDialog, APortInUseIsReportedAndTheListenerBeforeKeepsRunning)
{
    DialogDesk f;
    const quint16 first = freeUdpPort();
    auto d = f.open();
    DialogDesk::fill(*d, true, QString::number(first), "127.0.0.1");
    d->findChild<QPushButton*>("cmdOK")->click();
    ASSERT_TRUE(f.desk->osc().isRunning()) << f.dialogs.messages().join("; ").toStdString();

    // Another program on the port.
    QUdpSocket other;
    ASSERT_TRUE(other.bind(QHostAddress::LocalHost, 0));
    const quint16 taken = other.localPort();
    auto again = f.open();
    DialogDesk::fill(*again, true, QString::number(taken), "127.0.0.1");
    again->findChild<QPushButton*>("cmdOK")->click();
    EXPECT_NE(again->result(), QDialog::Accepted);
    ASSERT_EQ(f.dialogs.messages().size(), 1);
    const QString message = f.dialogs.messages().first();
    EXPECT_TRUE(message.contains(QStringLiteral("cannot listen on port %1 of 127.0.0.1").arg(taken))) << message.toStdString();
    EXPECT_EQ(again->findChild<QLabel*>("lblOscState")->text(),
              QStringLiteral("Listening on port %1 of 127.0.0.1.").arg(first));
    EXPECT_EQ(f.stored("OscPort"), QString::number(first)) << "the settings keep what runs";
    ASSERT_EQ(f.desk->osc().listeningPort(), first);
    ASSERT_TRUE(oscsend(first, {"/lumi/channel/1", "f", "0.25"}));
    EXPECT_TRUE(waitUntil([&] { return f.channel1() == 25; }, 10000)) << f.channel1();
}

TEST(OscDialog, CancelChangesNothing)
{
    DialogDesk f;
    auto d = f.open();
    DialogDesk::fill(*d, true, "9001", "127.0.0.1", "10.0.0.0/8");
    d->findChild<QCheckBox*>("chkOscReply")->click();
    QTest::keyClick(d->findChild<QLineEdit*>("txtOscPort"), Qt::Key_Escape);
    EXPECT_EQ(d->result(), QDialog::Rejected);
    EXPECT_FALSE(d->isVisible());
    EXPECT_FALSE(f.desk->osc().isRunning());
    EXPECT_EQ(f.desk->osc().settings(), OscSettings{});
    EXPECT_EQ(f.stored("OscEnabled"), "<absent>");
    EXPECT_EQ(f.stored("OscPort"), "<absent>");
    EXPECT_TRUE(f.dialogs.messages().isEmpty());
}

TEST(OscDialog, TheSettingsMenuOpensIt)
{
    DialogDesk f;
    QAction* entry = f.desk->mainWindow()->action("mnuOsc");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), "&OSC");
    EXPECT_TRUE(entry->isVisible());
}

// OSC that cannot listen when the console starts: one message, and the fader window's
// status line says why until the operator mends it in the dialog.
TEST(OscStart, AFailureIsToldAndStaysOnTheStatusLineUntilMended)
{
    QUdpSocket other;
    ASSERT_TRUE(other.bind(QHostAddress::LocalHost, 0));
    const quint16 taken = other.localPort();
    struct Case {
        QString listen;
        QString expected;
    };
    const Case cases[] = {
        {"127.0.0.1", QStringLiteral("OSC is off: it cannot listen on port %1 of 127.0.0.1").arg(taken)},
        {"not-an-address", QStringLiteral("OSC is off: the listen address cannot be read.")},
    };
    for (const Case& c : cases) {
        DialogDesk f(16, [&](SettingsStore& s) {
            s.write("Lumivardenix", "Startup", "OscEnabled", "1");
            s.write("Lumivardenix", "Startup", "OscPort", QString::number(taken));
            s.write("Lumivardenix", "Startup", "OscListenAddress", c.listen);
        }, true);
        const QStringList told = f.dialogs.messages().filter("OSC");
        ASSERT_EQ(told.size(), 1) << c.listen.toStdString();
        EXPECT_TRUE(told.first().startsWith(c.expected)) << told.first().toStdString();
        QLabel* status = f.desk->mainWindow()->oscStatus();
        EXPECT_TRUE(status->text().startsWith(c.expected)) << status->text().toStdString();
        EXPECT_FALSE(status->isHidden());

        f.dialogs.clear();
        auto d = f.open();
        EXPECT_TRUE(d->findChild<QLabel*>("lblOscState")->text().startsWith(c.expected));
        DialogDesk::fill(*d, true, QString::number(freeUdpPort()), "127.0.0.1");
        d->findChild<QPushButton*>("cmdOK")->click();
        ASSERT_TRUE(f.desk->osc().isRunning()) << f.dialogs.messages().join("; ").toStdString();
        EXPECT_TRUE(waitUntil([&] { return status->text().isEmpty() && status->isHidden(); }, 5000))
            << status->text().toStdString();
    }
}
