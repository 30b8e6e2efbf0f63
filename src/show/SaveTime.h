#pragma once
// The date and time a show or patch file is saved with: the system's short date, one
// blank and its time with seconds (no time zone). Files only show it again; it is never
// read back as a date.

#include <QDateTime>
#include <QLocale>

namespace lumi {

inline QString saveTimeText(const QDateTime& when)
{
    const QLocale locale = QLocale::system();
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    timeFormat.remove(QLatin1Char('t'));
    timeFormat = timeFormat.trimmed();
    return locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') + locale.toString(when.time(), timeFormat);
}

} // namespace lumi
