#include "osc/frmOsc_ui.h"

#include "osc/OscControl.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumi {

frmOsc::frmOsc(OscControl& osc, Dialogs& dialogs, SettingsStore* store, QWidget* parent)
    : QDialog(parent), osc_(osc), dialogs_(dialogs), store_(store)
{
    setObjectName("frmOsc");
    setWindowTitle("OSC");

    const OscSettingsForm f = OscSettingsForm::from(osc_.settings());
    chkEnabled_ = new QCheckBox("&Enable OSC control", this);
    chkEnabled_->setObjectName("chkOscEnabled");
    chkEnabled_->setChecked(f.enabled);
    txtPort_ = new QLineEdit(f.port, this);
    txtPort_->setObjectName("txtOscPort");
    txtPort_->setAccessibleName("OSC port");
    txtPort_->setMaxLength(5);
    txtListen_ = new QLineEdit(f.listenAddress, this);
    txtListen_->setObjectName("txtOscListenAddress");
    txtListen_->setAccessibleName("Listen address");
    txtListen_->setPlaceholderText("every interface");
    chkReply_ = new QCheckBox("&Reply to /lumi/cmd with the command line's answer", this);
    chkReply_->setObjectName("chkOscReply");
    chkReply_->setChecked(f.reply);
    txtAllow_ = new QLineEdit(f.allow, this);
    txtAllow_->setObjectName("txtOscAllow");
    txtAllow_->setAccessibleName("Allowed senders");
    txtAllow_->setAccessibleDescription("addresses or subnets, separated by commas; empty allows every sender");
    txtAllow_->setPlaceholderText("anyone, or e.g. 192.168.1.20, 10.0.0.0/8");
    // Room for a few addresses and the hint without scrolling.
    txtAllow_->setMinimumWidth(txtAllow_->fontMetrics().horizontalAdvance(txtAllow_->placeholderText()) + 24);
    lblState_ = new QLabel(this);
    lblState_->setObjectName("lblOscState");
    lblState_->setWordWrap(true);
    lblState_->setAccessibleDescription("whether OSC is listening");
    lblState_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    auto* form = new QFormLayout;
    form->addRow(chkEnabled_);
    form->addRow("&Port:", txtPort_);
    form->addRow("&Listen address:", txtListen_);
    form->addRow(chkReply_);
    form->addRow("&Allowed senders:", txtAllow_);
    form->addRow(lblState_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("cmdOK");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("cmdCancel");
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &frmOsc::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    showState();
}

OscSettingsForm frmOsc::form() const
{
    OscSettingsForm f;
    f.enabled = chkEnabled_->isChecked();
    f.port = txtPort_->text();
    f.listenAddress = txtListen_->text();
    f.reply = chkReply_->isChecked();
    f.allow = txtAllow_->text();
    return f;
}

void frmOsc::accept()
{
    const bool ok = acceptOscSettings(form(), osc_, store_, dialogs_);
    showState();
    if (ok)
        QDialog::accept();
}

void frmOsc::showState()
{
    lblState_->setText(oscStateText(osc_));
}

} // namespace lumi
