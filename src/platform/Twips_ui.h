#pragma once
// Positions and sizes of the console's windows are kept in twips (1/1440 inch) and turned
// into pixels with the screen's logical DPI.

#include <QSize>

class QWidget;

namespace lumi {

int twipsToPixelsX(double twips);
int twipsToPixelsY(double twips);
double pixelsToTwipsX(int pixels);
double pixelsToTwipsY(int pixels);
// Places a child control (left, top, width, height in twips).
void placeTwips(QWidget* widget, double left, double top, double width, double height);
// The screen's available size in twips (for Arrange All Windows).
QSizeF screenSizeTwips();

} // namespace lumi
