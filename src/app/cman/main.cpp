#include "app/ConnectionStateWindow.h"
#include "db/TDMD.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TDMD dmd(QCoreApplication::applicationDirPath());
    ConnectionStateWindow window(dmd);
    window.show();
    window.openConnections();
    return QApplication::exec();
}
