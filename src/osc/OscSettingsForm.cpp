#include "osc/OscSettingsForm.h"

#include "platform/Dialogs.h"
#include "platform/SettingsStore.h"

#include <QList>

namespace lumi {

OscSettingsForm OscSettingsForm::from(const OscSettings& s)
{
    OscSettingsForm f;
    f.enabled = s.enabled;
    f.port = QString::number(s.port);
    const bool everywhere = s.listenAddress == QHostAddress(QHostAddress::Any);
    f.listenAddress = everywhere || s.listenAddress.isNull() ? QString() : s.listenAddress.toString();
    f.reply = s.reply;
    f.allow = s.allow;
    return f;
}

std::optional<OscSettings> OscSettingsForm::read(QString* problem) const
{
    OscSettings s;
    s.enabled = enabled;
    s.reply = reply;
    bool ok = false;
    const int p = port.trimmed().toInt(&ok);
    if (!ok || p < 1 || p > 65535) {
        *problem = QStringLiteral("The OSC port is a number from 1 to 65535.");
        return std::nullopt;
    }
    s.port = static_cast<quint16>(p);
    const QString listen = listenAddress.trimmed();
    if (listen.isEmpty()) {
        s.listenAddress = QHostAddress(QHostAddress::Any);
    } else if (!s.listenAddress.setAddress(listen)) {
        *problem = QStringLiteral("The listen address \"%1\" is not an IP address (leave it empty to listen on every interface).")
                       .arg(listen);
        return std::nullopt;
    }
    QList<std::pair<QHostAddress, int>> subnets;
    QString bad;
    if (!parseOscAllowList(allow, &subnets, &bad)) {
        *problem = QStringLiteral("The allow-list entry \"%1\" is not an address or a subnet (such as 192.168.1.20 or 10.0.0.0/8).")
                       .arg(bad);
        return std::nullopt;
    }
    // Kept as the operator wrote it, one blank after each comma.
    QStringList entries;
    for (const auto& raw : allow.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!raw.trimmed().isEmpty())
            entries << raw.trimmed();
    s.allow = entries.join(QStringLiteral(", "));
    return s;
}

bool acceptOscSettings(const OscSettingsForm& form, OscControl& osc, SettingsStore* store, Dialogs& dialogs)
{
    QString problem;
    const std::optional<OscSettings> wanted = form.read(&problem);
    if (!wanted) {
        dialogs.message(problem);
        return false;
    }
    const OscSettings before = osc.settings();
    if (*wanted == before && osc.isRunning())
        return true; // nothing changed: the listener and its subscribers stay
    if (!osc.apply(*wanted)) {
        const QString why = osc.errorString();
        // Back to what ran before: a typing slip does not take OSC away in the middle of a show.
        osc.apply(before);
        dialogs.message(why);
        return false;
    }
    if (store) {
        writeOscSettings(*store, *wanted);
        if (!store->sync())
            dialogs.message(QStringLiteral("The OSC settings are in use but could not be saved: %1 cannot be written.")
                                .arg(store->filePath(kAppTitle)));
    }
    return true;
}

QString oscStateText(const OscControl& osc)
{
    if (osc.isRunning())
        return QStringLiteral("Listening on port %1 of %2.")
            .arg(osc.listeningPort())
            .arg(oscListenText(osc.settings().listenAddress));
    if (!osc.errorString().isEmpty())
        return osc.errorString();
    return QStringLiteral("OSC is off.");
}

} // namespace lumi
