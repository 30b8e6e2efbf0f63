#include "devices/DeviceSelection.h"

#include "devices/SerialPortControl.h"
#include "mixer/OutputDispatch.h"
#include "platform/Dialogs.h"
#include "state/Console.h"
#include "state/Numbers.h"

#include <cmath>
#include <limits>

namespace lumi {

DeviceSelection::DeviceSelection(Console& console, Dialogs& dialogs, OutputDispatch& dispatch, QObject* parent)
    : QObject(parent), console_(console), dialogs_(dialogs), dispatch_(dispatch)
{
    resetControls();
    dispatch_.pro().setDialogView(this);
}

DeviceSelection::~DeviceSelection()
{
    dispatch_.pro().setDialogView(nullptr);
}

void DeviceSelection::resetControls()
{
    info_ = QStringLiteral("Info");
    portText_ = QStringLiteral("1");
    result_ = QStringLiteral("Test Result");
    proSelected_ = false;
    artNet_ = false;
    entries_.clear();
}

void DeviceSelection::load()
{
    resetControls();
    loaded_ = true;
    const ConsoleState& s = console_.state();

    dispatch_.closeDmxDevice();
    info_ = "Current Device: " + s.deviceType;
    portText_ = signedText(s.portNumber);
    emit changed();
    if (s.deviceType == QLatin1StringView("DMXUSBpro")) {
        info_ += " on port: " + QString::number(s.portNumber);
        emit changed();
        selectPro();
    }
}

void DeviceSelection::unload()
{
    loaded_ = false;
    resetControls();
    emit changed();
}

void DeviceSelection::selectOpenDmx()
{
    if (!proSelected_)
        return;
    proSelected_ = false;
    emit changed();
}

void DeviceSelection::selectPro()
{
    if (proSelected_)
        return;
    proSelected_ = true;
    emit changed();
    dispatch_.pro().scanComPorts();
    emit changed();
}

bool DeviceSelection::readPortNumber()
{
    bool found = false;
    const double v = std::floor(numericValue(portText_, &found));
    if (!found || v < std::numeric_limits<int16_t>::min() || v > std::numeric_limits<int16_t>::max()) {
        dialogs_.message("The serial port number must be a whole number, for example 1.");
        return false;
    }
    console_.state().portNumber = static_cast<int16_t>(v);
    return true;
}

void DeviceSelection::test()
{
    if (!readPortNumber())
        return;
    const int16_t portNumber = console_.state().portNumber;
    SerialPortControl& port = dispatch_.serial();
    USBDMXPro& pro = dispatch_.pro();

    // A port that is open already (the link, an earlier test) is used with its own number.
    if (!port.isOpen()) {
        port.setPortNumber(portNumber);
        port.open();
    }
    if (!port.isOpen()) {
        dialogs_.message("Failed to open USB DMX Pro on comm port: " + signedText(portNumber));
        return;
    }
    port.readAll();
    pro.requestProSerial();
    port.waitMs(kTestWaitMs);
    if (port.bytesAvailable() == 0) {
        result_ = QStringLiteral("Nothing Recieved");
    } else {
        const int16_t code = pro.parseProReply(port.readAll());
        result_ = signedText(code);
    }
    emit changed();
}

bool DeviceSelection::ok()
{
    ConsoleState& s = console_.state();
    if (proSelected_) {
        if (!readPortNumber())
            return false;
        s.deviceType = QStringLiteral("DMXUSBpro");
    } else {
        s.deviceType = QStringLiteral("OpenDMXUSB");
    }
    dispatch_.openDmxDevice();
    return true;
}

void DeviceSelection::setInfoText(const QString& text)
{
    info_ = text;
    emit changed();
}

void DeviceSelection::setResultText(const QString& text)
{
    result_ = text;
    emit changed();
}

void DeviceSelection::addDeviceEntry(const QString& text, int itemData)
{
    entries_.emplace_back(text, itemData);
    emit changed();
}

} // namespace lumi
