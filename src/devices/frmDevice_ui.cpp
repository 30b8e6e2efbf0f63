#include "devices/frmDevice_ui.h"

#include "devices/DeviceSelection.h"
#include "platform/Twips_ui.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QStandardItemModel>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

namespace lumi {

frmDevice::frmDevice(DeviceSelection& logic, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      logic_(logic)
{
    setObjectName("frmDevice");
    setWindowTitle("Choose DMX interface device");
    setModal(false);
    setSizeGripEnabled(false);
    // The form's design size and a row below it for the choice of the Open DMX USB.
    setFixedSize(twipsToPixelsX(4035), twipsToPixelsY(3210 + 480));
    move(twipsToPixelsX(300), twipsToPixelsY(735));

    lblinfo = new QLabel("Info", this);
    lblinfo->setObjectName("lblinfo");
    QFont bold = lblinfo->font();
    bold.setBold(true);
    bold.setPointSizeF(8.25);
    lblinfo->setFont(bold);
    lblinfo->setAccessibleDescription("Current device and the last reply of a widget");
    placeTwips(lblinfo, 180, 75, 3765, 270);

    Frame1 = new QGroupBox("DMX device", this);
    Frame1->setObjectName("Frame1");
    placeTwips(Frame1, 180, 330, 3795, 2220);

    optOpenDMXUSB = new QRadioButton("Enttec Open DMX USB", Frame1);
    optOpenDMXUSB->setObjectName("optOpenDMXUSB");
    placeTwips(optOpenDMXUSB, 180, 210, 2400, 360);
    optDMXUSBpro = new QRadioButton("Enttec DMX USB Pro", Frame1);
    optDMXUSBpro->setObjectName("optDMXUSBpro");
    placeTwips(optDMXUSBpro, 180, 480, 2745, 390);
    auto* group = new QButtonGroup(this);
    group->addButton(optOpenDMXUSB);
    group->addButton(optDMXUSBpro);
    optOpenDMXUSB->setChecked(true);

    Label1 = new QLabel("Serial Port number:", Frame1);
    Label1->setObjectName("Label1");
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    placeTwips(Label1, 270, 855, 1500, 285);

    txtCommPort = new QLineEdit("1", Frame1);
    txtCommPort->setObjectName("txtCommPort");
    txtCommPort->setAccessibleName("Serial port number");
    Label1->setBuddy(txtCommPort);
    placeTwips(txtCommPort, 1800, 810, 315, 300);

    devList = new QListWidget(Frame1);
    devList->setObjectName("devList");
    devList->setAccessibleName("Serial ports found");
    placeTwips(devList, 2220, 570, 1500, 1425);

    cmdTest = new QPushButton("Test", Frame1);
    cmdTest->setObjectName("cmdTest");
    cmdTest->setAutoDefault(false);
    placeTwips(cmdTest, 345, 1215, 1020, 360);

    lblResult = new QLabel("Test Result", Frame1);
    lblResult->setObjectName("lblResult");
    lblResult->setAccessibleDescription("Result of the last test");
    placeTwips(lblResult, 165, 1755, 1905, 315);

    chkArtNet = new QCheckBox("Enable ArtNet", this);
    chkArtNet->setObjectName("chkArtNet");
    placeTwips(chkArtNet, 390, 2700, 1980, 300);

    cmdOK = new QPushButton("OK", this);
    cmdOK->setObjectName("cmdOK");
    cmdOK->setAutoDefault(false);
    placeTwips(cmdOK, 2715, 2655, 1245, 435);

    lblOpenDmxDevice = new QLabel("Open DMX USB:", this);
    lblOpenDmxDevice->setObjectName("lblOpenDmxDevice");
    placeTwips(lblOpenDmxDevice, 180, 3225, 1500, 300);
    cboOpenDmxDevice = new QComboBox(this);
    cboOpenDmxDevice->setObjectName("cboOpenDmxDevice");
    cboOpenDmxDevice->setAccessibleName("Open DMX USB device by serial number");
    lblOpenDmxDevice->setBuddy(cboOpenDmxDevice);
    placeTwips(cboOpenDmxDevice, 1710, 3195, 2250, 330);

    setTabOrder(optOpenDMXUSB, optDMXUSBpro);
    setTabOrder(optDMXUSBpro, txtCommPort);
    setTabOrder(txtCommPort, devList);
    setTabOrder(devList, cmdTest);
    setTabOrder(cmdTest, chkArtNet);
    setTabOrder(chkArtNet, cboOpenDmxDevice);
    setTabOrder(cboOpenDmxDevice, cmdOK);

    connect(optOpenDMXUSB, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            logic_.selectOpenDmx();
    });
    connect(optDMXUSBpro, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            logic_.selectPro();
    });
    connect(txtCommPort, &QLineEdit::textEdited, this, [this](const QString& t) { logic_.setPortText(t); });
    connect(chkArtNet, &QCheckBox::toggled, this, [this](bool on) { logic_.setArtNetChecked(on); });
    connect(cmdTest, &QPushButton::clicked, this, [this] { logic_.test(); });
    connect(cboOpenDmxDevice, &QComboBox::activated, this, [this](int index) {
        logic_.chooseSerial(cboOpenDmxDevice->itemData(index).toString());
    });
    connect(cmdOK, &QPushButton::clicked, this, &frmDevice::cmdOK_Click);
    connect(&logic_, &DeviceSelection::changed, this, &frmDevice::refresh);
    refresh();
}

void frmDevice::showDevice()
{
    if (!logic_.isLoaded())
        logic_.load();
    else
        logic_.listFtdiDevices(); // what is plugged in now
    show();
    raise();
    activateWindow();
}

void frmDevice::refresh()
{
    lblinfo->setText(logic_.infoText());
    lblResult->setText(logic_.resultText());
    if (txtCommPort->text() != logic_.portText())
        txtCommPort->setText(logic_.portText());
    QRadioButton* selected = logic_.proSelected() ? optDMXUSBpro : optOpenDMXUSB;
    if (!selected->isChecked()) {
        const QSignalBlocker b1(optOpenDMXUSB);
        const QSignalBlocker b2(optDMXUSBpro);
        selected->setChecked(true);
    }
    if (chkArtNet->isChecked() != logic_.artNetChecked()) {
        const QSignalBlocker b(chkArtNet);
        chkArtNet->setChecked(logic_.artNetChecked());
    }
    {
        const QSignalBlocker b(cboOpenDmxDevice);
        const auto& ftdi = logic_.ftdiEntries();
        cboOpenDmxDevice->clear();
        auto* model = qobject_cast<QStandardItemModel*>(cboOpenDmxDevice->model());
        for (const auto& e : ftdi) {
            cboOpenDmxDevice->addItem(e.text, e.serial);
            if (!e.choosable && model)
                model->item(cboOpenDmxDevice->count() - 1)->setEnabled(false);
        }
        for (int i = 0; i < cboOpenDmxDevice->count(); ++i) {
            if (cboOpenDmxDevice->itemData(i).toString() == logic_.chosenSerial() &&
                (!model || model->item(i)->isEnabled())) {
                cboOpenDmxDevice->setCurrentIndex(i);
                break;
            }
        }
    }
    const auto& entries = logic_.deviceEntries();
    if (static_cast<size_t>(devList->count()) > entries.size())
        devList->clear();
    for (size_t i = static_cast<size_t>(devList->count()); i < entries.size(); ++i) {
        auto* item = new QListWidgetItem(entries[i].first, devList);
        item->setData(Qt::UserRole, entries[i].second);
    }
}

void frmDevice::cmdOK_Click()
{
    if (logic_.ok())
        hide();
}

void frmDevice::closeEvent(QCloseEvent* event)
{
    // A visible dialog goes through reject(); a hidden one is unloaded here.
    if (!isVisible())
        logic_.unload();
    QDialog::closeEvent(event);
}

void frmDevice::reject()
{
    // The close box and Escape unload the dialog: the next showing loads it again.
    logic_.unload();
    QDialog::reject();
}

} // namespace lumi
