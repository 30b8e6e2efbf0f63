#include "remote/RemoteQr.h"

#include <qrencode.h>

#include <memory>

namespace lumi {

QImage remoteQrImage(const QString& text, int scale)
{
    const QByteArray utf8 = text.toUtf8();
    if (utf8.isEmpty() || scale < 1)
        return {};
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M), &QRcode_free);
    if (!code)
        return {};
    constexpr int kQuiet = 4;
    const int modules = code->width;
    const int side = (modules + 2 * kQuiet) * scale;
    QImage image(side, side, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    for (int y = 0; y < modules; ++y) {
        for (int x = 0; x < modules; ++x) {
            if (!(code->data[y * modules + x] & 1))
                continue;
            for (int dy = 0; dy < scale; ++dy) {
                uchar* line = image.scanLine((y + kQuiet) * scale + dy);
                for (int dx = 0; dx < scale; ++dx)
                    line[(x + kQuiet) * scale + dx] = 0;
            }
        }
    }
    return image;
}

} // namespace lumi
