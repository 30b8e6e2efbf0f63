#include "state/Numbers.h"

#include <cmath>
#include <limits>

namespace lumi {

double numericValue(const QString& text, bool* found)
{
    const QString& s = text;
    int i = 0;
    const int n = s.size();
    while (i < n && s[i] == QLatin1Char(' '))
        ++i;
    const int start = i;
    if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')))
        ++i;
    int digits = 0;
    while (i < n && s[i].isDigit() && s[i].unicode() < 128) {
        ++i;
        ++digits;
    }
    if (i < n && s[i] == QLatin1Char('.')) {
        int j = i + 1;
        int frac = 0;
        while (j < n && s[j].isDigit() && s[j].unicode() < 128) {
            ++j;
            ++frac;
        }
        if (digits + frac > 0) {
            i = j;
            digits += frac;
        }
    }
    if (digits == 0) {
        if (found)
            *found = false;
        return 0.0;
    }
    int end = i;
    if (i < n && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
        int j = i + 1;
        if (j < n && (s[j] == QLatin1Char('+') || s[j] == QLatin1Char('-')))
            ++j;
        int exp = 0;
        while (j < n && s[j].isDigit() && s[j].unicode() < 128) {
            ++j;
            ++exp;
        }
        if (exp > 0)
            end = j;
    }
    if (found)
        *found = true;
    double v = s.mid(start, end - start).toDouble();
    if (!std::isfinite(v))
        v = v > 0 ? std::numeric_limits<double>::max() : -std::numeric_limits<double>::max();
    return v;
}

double numericValue(const QString& text) { return numericValue(text, nullptr); }

int16_t toInt16(double v)
{
    const double r = nearest(v);
    if (!(r >= -32768.0))
        return -32768;
    if (r > 32767.0)
        return 32767;
    return static_cast<int16_t>(r);
}

int32_t toInt32(double v)
{
    const double r = nearest(v);
    if (!(r >= -2147483648.0))
        return std::numeric_limits<int32_t>::min();
    if (r > 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(r);
}

QString plainText(double v)
{
    if (v == 0)
        return QStringLiteral("0");
    return QString::number(v, 'g', 15);
}

QString signedText(double v)
{
    QString t = plainText(std::fabs(v));
    if (t.startsWith(QLatin1String("0.")))
        t.remove(0, 1);
    return (v < 0 ? QStringLiteral("-") : QStringLiteral(" ")) + t;
}

} // namespace lumi
