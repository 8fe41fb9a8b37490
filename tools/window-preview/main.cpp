// Shows the find dialog of a port field over the databases of the cman.ini
// beside the program: a small form near the middle of the screen with a port
// field holding a demo port code, whose find button is pressed once the form
// is up. Used by scripts/screenshot; closing the form ends it.

#include "db/TDMD.h"
#include "lookups/FindService.h"
#include "widgets/TVxRzButtonEdit.h"

#include <QApplication>
#include <QFormLayout>
#include <QScreen>
#include <QTimer>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TDMD dmd(QCoreApplication::applicationDirPath());
    for (const QString &section : { QStringLiteral("CMAN"), QStringLiteral("REF") }) {
        if (!dmd.openSection(section)) {
            std::fprintf(stderr, "cman_window_preview: cannot open %s: %s\n", qPrintable(section),
                qPrintable(dmd.connection(section)->lastError()));
            return 1;
        }
    }
    FindService finds(dmd);

    QWidget form;
    form.setWindowTitle(QStringLiteral("Window preview"));
    auto *tbPort = new TVxRzButtonEdit;
    tbPort->setUpperCase(true);
    tbPort->setMaxLength(5);
    tbPort->setFindButtonVisible(true);
    tbPort->setText(QStringLiteral("THNKI"));
    auto *tbPortName = new TVxRzButtonEdit;
    tbPortName->setReadOnly(true);
    tbPortName->setText(finds.lookups().GetREFIPCName(tbPort->text()));
    auto *layout = new QFormLayout(&form);
    layout->addRow(QStringLiteral("รหัสท่า"), tbPort);
    layout->addRow(QStringLiteral("ชื่อท่า"), tbPortName);
    form.resize(360, form.sizeHint().height());

    QObject::connect(tbPort, &TVxRzButtonEdit::findClicked, &form, [&] {
        if (finds.FindREFIPC(tbPort, QStringLiteral("IPCCDE"), tbPort->text())) {
            tbPort->setText(finds.chosen().value(QStringLiteral("IPCCDE")).toString());
            tbPortName->setText(finds.chosen().value(QStringLiteral("POTNME")).toString());
        }
    });

    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    form.move(screen.center() - QPoint(form.width() / 2, form.height()));
    form.show();
    tbPort->setFocus();
    QTimer::singleShot(500, tbPort, [tbPort] { tbPort->findAction()->trigger(); });
    return QApplication::exec();
}
