#pragma once

#include "datamodule/DemoData.h"
#include "db/SchemaInstaller.h"
#include "settings/DBConnectSettings.h"
#include "support/TestServer.h"

// The four databases of one test, made with their schemas and filled with
// the demo data (mailbox DEMO, users admin and somchai).
struct DemoTestDatabases
{
    DemoTestDatabases()
    {
        InstallSchema(cman.param(), DatabaseKind::Manifest);
        InstallSchema(ref.param(), DatabaseKind::Reference);
        InstallSchema(imp.param(), DatabaseKind::Declarations);
        InstallSchema(exp.param(), DatabaseKind::Declarations);
        LoadDemoData({ cman.db(), ref.db(), imp.db(), exp.db() });
    }

    // The connection sections CMAN, REF, IMP and EXP of cman.ini.
    void saveConnections(const QString &iniPath) const
    {
        SaveDBConnectParam(iniPath, QStringLiteral("CMAN"), cman.param());
        SaveDBConnectParam(iniPath, QStringLiteral("REF"), ref.param());
        SaveDBConnectParam(iniPath, QStringLiteral("IMP"), imp.param());
        SaveDBConnectParam(iniPath, QStringLiteral("EXP"), exp.param());
    }

    TestDatabase cman;
    TestDatabase ref;
    TestDatabase imp;
    TestDatabase exp;
};
