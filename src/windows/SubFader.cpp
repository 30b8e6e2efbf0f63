#include "windows/SubFader.h"

namespace lumi {

SubFader::SubFader(int strip, QWidget* parent) : QSlider(Qt::Vertical, parent), strip_(strip)
{
    setRange(0, 255);
    setSingleStep(1);
    setPageStep(25);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    p.setColor(QPalette::Base, Qt::black);
    setPalette(p);
    connect(this, &QSlider::valueChanged, this, [this](int level) { emit positionChanged(strip_, 255 - level); });
}

} // namespace lumi
