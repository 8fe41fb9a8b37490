#include "app/StartupFlow.h"

#include "CoreError.h"
#include "app/TfrmSetupDB.h"
#include "db/ConnectionSetup.h"
#include "db/TDMD.h"

#include <QMessageBox>

bool OpenDBConnection(TDMD &dmd, const QString &section, bool settingsOnly, bool endOnCancel, QWidget *parent)
{
    ConnectionSetup setup(dmd,
        [parent](const QString &asked, TDBConnectParam &param) { return SetupDBConnection(asked, param, parent); });
    try {
        return setup.OpenDBConnection(section, settingsOnly, endOnCancel);
    } catch (const CoreError &error) {
        QMessageBox::critical(parent, QStringLiteral("Setup DBConnection : ") + section, error.message());
        return endOnCancel; // nothing was saved: as if cancelled
    }
}

bool OpenStartupConnections(TDMD &dmd, QWidget *parent)
{
    for (const QString &section : TDMD::sectionNames())
        if (OpenDBConnection(dmd, section, false, true, parent))
            return true;
    return false;
}
