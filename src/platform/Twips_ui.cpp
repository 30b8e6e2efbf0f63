#include "platform/Twips_ui.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace lumi {

namespace {
constexpr double kTwipsPerInch = 1440.0;

double dpiX()
{
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->logicalDotsPerInchX() : 96.0;
}
double dpiY()
{
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->logicalDotsPerInchY() : 96.0;
}
} // namespace

int twipsToPixelsX(double twips) { return static_cast<int>(std::lround(twips * dpiX() / kTwipsPerInch)); }
int twipsToPixelsY(double twips) { return static_cast<int>(std::lround(twips * dpiY() / kTwipsPerInch)); }
double pixelsToTwipsX(int pixels) { return pixels * kTwipsPerInch / dpiX(); }
double pixelsToTwipsY(int pixels) { return pixels * kTwipsPerInch / dpiY(); }

void placeTwips(QWidget* widget, double left, double top, double width, double height)
{
    widget->setGeometry(twipsToPixelsX(left), twipsToPixelsY(top), twipsToPixelsX(width), twipsToPixelsY(height));
}

QSizeF screenSizeTwips()
{
    const QScreen* s = QGuiApplication::primaryScreen();
    const QRect r = s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
    return {pixelsToTwipsX(r.width()), pixelsToTwipsY(r.height())};
}

} // namespace lumi
