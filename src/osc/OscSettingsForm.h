#pragma once
// The logic of Settings > OSC: the fields as the operator typed them, their checks, and OK,
// which applies the settings at once (the listener restarts on the new port or address,
// the console runs on) and keeps them in the settings store. A field that cannot be read,
// or a port that cannot be opened, is told to the operator and changes nothing.

#include "osc/OscControl.h"

#include <QString>
#include <optional>

namespace lumi {

class Dialogs;
class SettingsStore;

struct OscSettingsForm {
    bool enabled = false;
    QString port;          // 1..65535
    QString listenAddress; // an IP address; empty: every interface
    bool reply = false;
    QString allow;         // addresses or subnets, comma separated; empty: anyone

    static OscSettingsForm from(const OscSettings& settings);
    // The settings the fields give, or nothing with the reason in problem.
    std::optional<OscSettings> read(QString* problem) const;
};

// OK of the dialog. True when the settings are in force (and stored); false, after one
// message to the operator, when a field cannot be read or OSC cannot listen as asked: then
// the console keeps listening as it did before and the dialog stays open.
bool acceptOscSettings(const OscSettingsForm& form, OscControl& osc, SettingsStore* store, Dialogs& dialogs);

// What the dialog says about the listener: on which port and address it listens, that it
// is off, or why it is not listening.
QString oscStateText(const OscControl& osc);

} // namespace lumi
