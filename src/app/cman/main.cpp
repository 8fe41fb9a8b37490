/*
 * Starts the desktop program: sets the application name and version, builds the data module for
 * the executable's folder and shows the main window.
 */
#include "BuildSettings.h"
#include "app/TfrmCmanMain.h"
#include "datamodule/TDMD.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("cman"));
    QCoreApplication::setApplicationVersion(QStringLiteral(CMAN_VERSION));
    TDMD dmd(QCoreApplication::applicationDirPath());
    TfrmCmanMain window(dmd);
    window.show();
    return QApplication::exec();
}
