#pragma once
// Settings > OSC: switches OSC control on and off and sets the port, the address it listens
// on, whether it replies, and the senders it takes orders from. OK applies at once; Cancel
// leaves everything as it was. The checks and the applying live in OscSettingsForm.

#include "osc/OscSettingsForm.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace lumi {

class Dialogs;
class OscControl;
class SettingsStore;

class frmOsc : public QDialog {
    Q_OBJECT
public:
    frmOsc(OscControl& osc, Dialogs& dialogs, SettingsStore* store, QWidget* parent = nullptr);

    OscSettingsForm form() const;
    // OK: stays open when the settings cannot be used.
    void accept() override;

private:
    void showState();

    OscControl& osc_;
    Dialogs& dialogs_;
    SettingsStore* store_;
    QCheckBox* chkEnabled_;
    QLineEdit* txtPort_;
    QLineEdit* txtListen_;
    QCheckBox* chkReply_;
    QLineEdit* txtAllow_;
    QLabel* lblState_;
};

} // namespace lumi
