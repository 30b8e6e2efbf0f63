#include "devices/SerialPortControl.h"

namespace lumi {

QString portDeviceName(int portNumber)
{
    if (portNumber < 1)
        return {};
#ifdef Q_OS_WIN
    return QStringLiteral("COM") + QString::number(portNumber);
#else
    return QStringLiteral("/dev/ttyUSB") + QString::number(portNumber - 1);
#endif
}

} // namespace lumi
