#pragma once

#include "CtlRunner.h"
#include "db/SchemaInstaller.h"
#include "db/Sql.h"
#include "settings/DBConnectSettings.h"
#include "settings/IniFile.h"
#include "support/TestServer.h"

#include <QDir>
#include <gtest/gtest.h>

// A program folder and a manifest database for cmanctl runs as user "free"
// (no password) of mailbox AB01: the CMAN connection, the XML folder and the
// receive folder. The mailbox and its manifests are the suite's own.
class CtlMailboxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallSchema(db.param(), DatabaseKind::Manifest);
        SaveDBConnectParam(ini(), QStringLiteral("CMAN"), db.param());
        ASSERT_TRUE(QDir().mkpath(xml()) && QDir().mkpath(rc()));
        Ini_Save_Value(ini(), QStringLiteral("XML"), QStringLiteral("XMLFolder"), xml());
        Sql::exec(db.db(),
            QStringLiteral("INSERT INTO userlogin (iduser, idpassword, idbox, stadmin) VALUES ('free', '', '', 'N')"));
    }

    CtlResult run(const QStringList &args) const
    {
        return cmanctl(home.path(),
            args
                + QStringList { QStringLiteral("--user"), QStringLiteral("free"), QStringLiteral("--box"),
                    QStringLiteral("AB01") });
    }
    QString ini() const { return home.file(QStringLiteral("cman.ini")); }
    QString xml() const { return home.file(QStringLiteral("xml")); }
    QString rc() const { return home.file(QStringLiteral("rc")); }

    TestDatabase db;
    TempHome home;
};
