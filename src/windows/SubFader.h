#pragma once
// The fader of a submaster strip: a vertical fader whose position runs 0 (full) to 255
// (zero). It draws and announces the level (255 - position), filled from the bottom like
// the channel faders, and reports every change of position, also one made by code.

#include <QSlider>

namespace lumi {

class SubFader : public QSlider {
    Q_OBJECT
public:
    explicit SubFader(int strip, QWidget* parent = nullptr);

    int strip() const { return strip_; }
    int position() const { return 255 - value(); }
    void setPosition(int position) { setValue(255 - position); }

signals:
    void positionChanged(int strip, int position);

private:
    int strip_;
};

} // namespace lumi
