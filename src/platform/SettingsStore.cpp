#include "platform/SettingsStore.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace lumi {

SettingsStore::SettingsStore()
    : directory_(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/Lumivardenix")
{
}

SettingsStore::SettingsStore(QString directory) : directory_(std::move(directory)) {}

QString SettingsStore::filePath(const QString& application) const
{
    return directory_ + "/" + application + ".ini";
}

QString SettingsStore::read(const QString& application, const QString& section, const QString& key,
                            const QString& defaultValue) const
{
    QSettings s(filePath(application), QSettings::IniFormat);
    s.beginGroup(section);
    const QVariant v = s.value(key);
    return v.isValid() ? v.toString() : defaultValue;
}

void SettingsStore::write(const QString& application, const QString& section, const QString& key,
                          const QString& text)
{
    QDir().mkpath(directory_);
    QSettings s(filePath(application), QSettings::IniFormat);
    s.beginGroup(section);
    s.setValue(key, text);
    s.sync();
    if (s.status() != QSettings::NoError)
        failed_ = true;
}

bool SettingsStore::sync()
{
    const bool written = !failed_;
    failed_ = false;
    return written;
}

} // namespace lumi
