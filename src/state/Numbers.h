#pragma once
// The console's number conventions: reading a number out of a text, rounding to nearest
// with halves to even, and the two ways numbers are written as text.

#include <QString>
#include <cmath>
#include <cstdint>

namespace lumi {

// Numeric value of the longest leading part of the text that forms a decimal number
// (leading blanks skipped, optional sign, period as decimal separator, optional exponent).
// A text without such a part is 0.
double numericValue(const QString& text);
// Same, and tells whether any number was found.
double numericValue(const QString& text, bool* found);

// Nearest integer, halves to the even one (2.5 -> 2, 3.5 -> 4): the default rounding mode.
inline double nearest(double v) { return std::nearbyint(v); }
// Nearest, then limited to the range of a 16-bit / 32-bit signed integer.
int16_t toInt16(double v);
int32_t toInt32(double v);

// Plain form: "5", "5.5", "0.5", "-3".
QString plainText(double v);
// Signed form: one blank before a number of 0 or more, minus sign before a negative one,
// no zero before the decimal point (" 16", " .5", "-.5").
QString signedText(double v);

// Single precision step: compute in double, keep the nearest float.
inline float single(double v) { return static_cast<float>(v); }

// A level in percent as the byte a fader at that level puts on the wire with the crossfader
// and the grand master full: floor(single(percent x 2.55)), as the mixer takes it.
inline int percentToDmx(int percent) { return static_cast<int>(std::floor(single(percent * 2.55))); }
// A DMX level 0..255 as percent: nearest, halves to even, limited to 0..100. Every level
// shown as DMX reads back as the percent it came from.
inline int dmxToPercent(double dmx)
{
    const double p = nearest(dmx / 2.55);
    return static_cast<int>(p < 0 ? 0 : p > 100 ? 100 : p);
}

} // namespace lumi
