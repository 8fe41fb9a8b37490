#include "app/TfrmCmanMain.h"
#include "db/TDMD.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TDMD dmd(QCoreApplication::applicationDirPath());
    TfrmCmanMain window(dmd);
    window.show();
    return QApplication::exec();
}
