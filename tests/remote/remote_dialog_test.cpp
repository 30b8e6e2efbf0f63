// Settings > Remote on the offscreen platform: switching the remote on and off, the
// address, the QR code a phone's camera reads (checked with zbarimg from Debian), the code
// shown, and the fixed code kept in the settings only as a salted derivation.
#include "RemoteTestSupport.h"

#include "remote/RemoteQr.h"
#include "remote/frmRemote_ui.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTcpServer>

using namespace lumi;

namespace {

quint16 freeLoopbackPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

struct DialogFixture : DeskFixture {
    DialogFixture()
    {
        desk->remote().setListenAddress(QHostAddress::LocalHost);
        dialog = std::make_unique<frmRemote>(desk->remote(), dialogs);
        dialog->findChild<QSpinBox*>("txtRemotePort")->setValue(freeLoopbackPort());
    }
    ~DialogFixture() { desk->remote().stop(); }
    QString label(const char* name) { return dialog->findChild<QLabel*>(name)->text(); }
    std::unique_ptr<frmRemote> dialog;
};

} // namespace

TEST(RemoteDialog, EnablingShowsTheAddressItsQrCodeAndTheCode)
{
    DialogFixture f;
    RemoteServer& r = f.desk->remote();
    EXPECT_FALSE(r.isRunning()) << "off until the operator enables it";
    EXPECT_EQ(f.label("lblRemoteCode"), "–");
    const int port = f.dialog->findChild<QSpinBox*>("txtRemotePort")->value();

    f.dialog->findChild<QCheckBox*>("chkRemoteEnabled")->click();
    ASSERT_TRUE(r.isRunning()) << f.dialogs.messages().join("; ").toStdString();
    EXPECT_EQ(r.listeningPort(), port);
    EXPECT_EQ(f.settings.read("Lumivardenix", "Remote", "Port", ""), QString::number(port));
    const QString code = f.label("lblRemoteCode");
    EXPECT_TRUE(RemoteAccess::isValidCode(code));
    EXPECT_EQ(code, r.shownCode());
    const QString address = QStringLiteral("http://127.0.0.1:%1/").arg(port);
    EXPECT_EQ(f.label("lblRemoteAddress"), address);
    auto* qr = f.dialog->findChild<QLabel*>("pictRemoteQr");
    EXPECT_FALSE(qr->pixmap().isNull());
    EXPECT_FALSE(qr->accessibleName().isEmpty());
    if (const QString shots = qEnvironmentVariable("LUMI_REMOTE_SCREENSHOTS"); !shots.isEmpty())
        f.dialog->grab().save(shots + "/remote-dialog.png");

    // Enabled again: a new code, and the old pages' tokens are gone.
    const QString token = [&] {
        QString t;
        r.access().login("x", code, &t);
        return t;
    }();
    f.dialog->setEnabledByOperator(false);
    EXPECT_FALSE(r.isRunning());
    EXPECT_EQ(f.label("lblRemoteCode"), "–");
    f.dialog->setEnabledByOperator(true);
    EXPECT_FALSE(r.access().checkToken(token));
    EXPECT_TRUE(RemoteAccess::isValidCode(f.label("lblRemoteCode")));
}

TEST(RemoteDialog, OpensFromTheSettingsMenu)
{
    DeskFixture f;
    QAction* entry = f.desk->mainWindow()->action("mnuRemote");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->text(), "&Remote");
    EXPECT_EQ(entry->parent()->objectName(), "mnuSettings");
}

TEST(RemoteDialog, APortInUseIsReported)
{
    DialogFixture f;
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    f.dialog->findChild<QSpinBox*>("txtRemotePort")->setValue(taken.serverPort());
    f.dialog->setEnabledByOperator(true);
    EXPECT_FALSE(f.desk->remote().isRunning());
    ASSERT_EQ(f.dialogs.messages().size(), 1);
    EXPECT_EQ(f.dialogs.messages()[0],
              QStringLiteral("The remote could not be enabled. The port %1 is in use or may not be opened.")
                  .arg(taken.serverPort()));
    EXPECT_FALSE(f.dialog->findChild<QCheckBox*>("chkRemoteEnabled")->isChecked());
}

TEST(RemoteDialog, AFixedCodeIsKeptButNeverWrittenInTheClear)
{
    DialogFixture f;
    f.dialog->setFixedCodeByOperator("12345");
    EXPECT_EQ(f.dialogs.messages(), QStringList{"The access code has six digits."});
    f.dialog->setFixedCodeByOperator("482913");
    f.settings.sync();
    QFile ini(f.settings.filePath("Lumivardenix"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray text = ini.readAll();
    EXPECT_TRUE(text.contains("FixedCode=pbkdf2-sha256$")) << text.toStdString();
    EXPECT_FALSE(text.contains("482913"));

    f.dialog->setEnabledByOperator(true);
    ASSERT_TRUE(f.desk->remote().isRunning());
    EXPECT_EQ(f.label("lblRemoteCode"), "(the fixed code)");
    const quint16 port = f.desk->remote().listeningPort();
    EXPECT_EQ(httpRequest(port, "POST", "/login", loginBody("482913")).status, 200);
    f.desk->remote().stop();

    // The next start of the console reads it back; enabling keeps the same code.
    ManualClock clock;
    RemoteServer again(f.desk->console(), f.desk->playback(), f.desk->cues(), f.desk->runTexts(), clock, &f.settings);
    EXPECT_TRUE(again.hasFixedCode());
    ASSERT_TRUE(again.start(QHostAddress::LocalHost, 0));
    EXPECT_TRUE(again.shownCode().isEmpty());
    EXPECT_EQ(httpRequest(again.listeningPort(), "POST", "/login", loginBody("482913")).status, 200);
    again.stop();

    f.dialog->useNewCodesByOperator();
    EXPECT_EQ(f.settings.read("Lumivardenix", "Remote", "FixedCode", "<absent>"), "");
}

TEST(RemoteDialog, APhoneCameraReadsTheAddressFromTheQrCode)
{
    const QString zbarimg = QStandardPaths::findExecutable("zbarimg");
    if (zbarimg.isEmpty())
        GTEST_SKIP() << "zbarimg is not installed (scripts/deps.sh installs zbar-tools)";
    QTemporaryDir dir;
    const QString url = "http://192.168.1.20:9090/";
    ASSERT_TRUE(remoteQrImage(url, 4).save(dir.path() + "/qr.png"));
    QProcess p;
    p.start(zbarimg, {"--quiet", "--raw", dir.path() + "/qr.png"});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), url);
    EXPECT_TRUE(remoteQrImage("").isNull());
}
