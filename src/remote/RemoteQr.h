#pragma once
// The remote's address as a QR code, so that a phone's camera opens the page.

#include <QImage>
#include <QString>

namespace lumi {

// Black modules on white, each `scale` pixels square, with the four-module quiet zone
// around them. A null image when the text cannot be encoded.
QImage remoteQrImage(const QString& text, int scale = 6);

} // namespace lumi
