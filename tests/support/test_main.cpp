// Test entry point: every test program runs with a real QApplication on the offscreen
// platform and with its own settings folder, so no test touches the operator's settings.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QTemporaryDir configHome;
    // QSettings decides its folder once per process: set it before the first use.
    setenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);
    QApplication::setApplicationName("Lumivardenix");
    return RUN_ALL_TESTS();
}
