#pragma once
// What a screen reader reads as the value of the console's level controls: the output
// monitor's level bars (their level) and sliders read in percent of their travel (the
// crossfader: how far the fade stands toward Scene B).

#include <QSlider>

namespace lumi {

// Installs the interfaces (once; the level bars and percent sliders do it themselves), also
// that of the tab strips, whose page tab says it is focused only while it has the focus.
void installAccessibleValues();

// A slider whose value a screen reader reads as 0..100 % of its range instead of its raw
// position; setting a percent through the accessibility interface moves it there.
class PercentSlider : public QSlider {
    Q_OBJECT
public:
    explicit PercentSlider(Qt::Orientation orientation, QWidget* parent = nullptr);
    int percent() const;
};

} // namespace lumi
