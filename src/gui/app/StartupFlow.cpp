/*
 * Connects ConnectionSetup to the TfrmSetupDB settings dialog, shows any error it raises, and
 * opens every TDMD section in turn at start-up.
 */
#include "app/StartupFlow.h"

#include "app/TfrmSetupDB.h"
#include "datamodule/ConnectionSetup.h"
#include "datamodule/TDMD.h"
#include "widgets/ErrorDisplay.h"

bool OpenDBConnection(TDMD &dmd, const QString &section, bool settingsOnly, bool endOnCancel, QWidget *parent)
{
    ConnectionSetup setup(dmd,
        [parent](const QString &asked, TDBConnectParam &param) { return SetupDBConnection(asked, param, parent); });
    bool end = false;
    // When RunShowingErrors reports a failure, the result falls back to endOnCancel. At start-up
    // (true) the program then ends; from the Setting menu (false) it goes on.
    if (!RunShowingErrors(
            parent, [&] { end = setup.OpenDBConnection(section, settingsOnly, endOnCancel); },
            TfrmSetupDB::titleFor(section)))
        return endOnCancel; // nothing was saved: as if cancelled
    return end;
}

bool OpenStartupConnections(TDMD &dmd, QWidget *parent)
{
    for (const QString &section : TDMD::sectionNames())
        if (OpenDBConnection(dmd, section, false, true, parent))
            return true;
    return false;
}
