#pragma once
// The Enttec DMX USB Pro link. The widget takes one complete frame message after every mix
// over the console's serial port; the module also looks for widgets on ports 1 to 16 and
// decodes their replies for the device dialog.
//
// Widget message: 7E, label, data length low, high, data, E7.

#include <QByteArray>
#include <QString>
#include <QTimer>
#include <array>
#include <cstdint>

namespace lumi {

class Console;
class Dialogs;
class OutputNotices;
class SerialPortControl;

// Each byte's hexadecimal code in capitals without leading zero, each followed by one blank:
// 7E 06 01 gives "7E 6 1 ".
QString hexBytes(const QByteArray& bytes);
// The same, appended to `out` (no allocation once `out` has room).
void appendHexBytes(QString& out, const char* bytes, qsizetype size);

// What the widget link shows in the device dialog while it scans and tests.
class ProDialogView {
public:
    virtual ~ProDialogView() = default;
    virtual void setInfoText(const QString& text) = 0;      // the information line
    virtual void setResultText(const QString& text) = 0;    // the result line
    virtual void addDeviceEntry(const QString& text, int itemData) = 0; // the device list
};

class USBDMXPro {
public:
    static constexpr int kScanPorts = 16;
    static constexpr int kScanWaitMs = 50;
    static constexpr int kFrameSize = 518;
    // While the widget is away, its port is tried this often.
    static constexpr int kRetryMs = 250;

    USBDMXPro(Console& console, Dialogs& dialogs, SerialPortControl& port);
    ~USBDMXPro();
    USBDMXPro(const USBDMXPro&) = delete;
    USBDMXPro& operator=(const USBDMXPro&) = delete;

    void openProWidget();
    void closeProWidget();
    void sendProDmx();
    void requestProSerial();
    int16_t parseProReply(const QByteArray& reply);
    void scanComPorts();

    void setDialogView(ProDialogView* view) { view_ = view; }
    void setNotices(OutputNotices* notices) { notices_ = notices; }
    SerialPortControl& port() { return port_; }

    uint8_t firmwareMsb() const { return proFirmwareMsb; }
    uint8_t firmwareLsb() const { return proFirmwareLsb; }
    QString serial() const { return proSerial; }
    bool portFoundAt(int i) const { return portFound[i]; }
    bool proFoundAt(int i) const { return proFound[i]; }
    // The port the link opened (0 when it never opened).
    int linkPort() const { return linkPort_; }
    // The widget went away while the link was open; the link waits for it to come back.
    bool isWaiting() const { return waiting_; }

private:
    void message(const QString& text);
    void portLost();
    void retry();
    void setOpenCaption();

    Console& console_;
    Dialogs& dialogs_;
    SerialPortControl& port_;
    ProDialogView* view_ = nullptr;
    OutputNotices* notices_ = nullptr;

    uint8_t proFirmwareMsb = 0;
    uint8_t proFirmwareLsb = 0;
    QString proSerial;
    std::array<bool, kScanPorts + 1> portFound{}; // index 1..16
    std::array<bool, kScanPorts + 1> proFound{};
    int linkPort_ = 0;
    bool waiting_ = false;
    QTimer retry_;

    // Kept between sends, so a send builds its message and its text in place.
    QByteArray frame_;
    QString line_;
};

} // namespace lumi
