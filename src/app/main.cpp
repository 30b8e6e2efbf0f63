// Lumivardenix: a desktop lighting console for small stages.

#include "platform/HelpViewer_ui.h"
#include "platform/QtDialogs_ui.h"
#include "platform/SettingsStore.h"
#include "windows/Desk.h"
#include "windows/frmMain.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QStyleFactory>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Lumivardenix");
    QApplication::setApplicationVersion("1.6.3");
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    // The windows are laid out in twips for an 8-point interface font.
    QFont font = QApplication::font();
    font.setPointSizeF(8);
    QApplication::setFont(font);
    QApplication::setWindowIcon(QIcon(":/app/lumivardenix.svg"));
    // The console ends when the fader window closes, not when some other window does.
    QApplication::setQuitOnLastWindowClosed(false);

    lumi::SettingsStore settings;
    lumi::QtDialogs dialogs;
    lumi::QtHelpViewer help;
    lumi::Desk desk(dialogs, settings, help);
    QObject::connect(&desk, &lumi::Desk::finished, &app, &QApplication::quit, Qt::QueuedConnection);
    desk.start();
    return app.exec();
}
