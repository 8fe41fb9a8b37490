/*
 * Checks that ConnectionStateWindow, given a TDMD whose cman.ini holds four sections, lists them
 * in the order CMAN, REF, IMP, EXP with each one's state. CMAN carries the test database's
 * parameters, so it must read "connected" and show its database name. The other three must each
 * read a text starting with "failed: ". The TDMD's CMAN connection must stay open afterwards.
 */
#include "app/ConnectionStateWindow.h"
#include "db/TDMD.h"
#include "settings/DBConnectSettings.h"
#include "support/TestServer.h"

#include <QTableWidget>
#include <gtest/gtest.h>

namespace {

TEST(ConnectionStateWindow, ShowsTheStateOfEachConnectionInOrder)
{
    TestDatabase db;
    TempHome home;
    const QString ini = home.file(QStringLiteral("cman.ini"));
    SaveDBConnectParam(ini, QStringLiteral("CMAN"), db.param());
    TDBConnectParam closed = db.param();
    // Only the port differs from CMAN's parameters, so a failed state in these rows can come from
    // nothing else.
    closed.Port = 1;
    for (const QString &section : { QStringLiteral("REF"), QStringLiteral("IMP"), QStringLiteral("EXP") })
        SaveDBConnectParam(ini, section, closed);

    TDMD dmd(home.path());
    ConnectionStateWindow window(dmd);
    window.show();
    window.openConnections();

    EXPECT_EQ(window.windowTitle(), QStringLiteral("Car Manifest"));
    QTableWidget *table = window.table();
    ASSERT_EQ(table->rowCount(), 4);
    const QStringList sections { QStringLiteral("CMAN"), QStringLiteral("REF"), QStringLiteral("IMP"),
        QStringLiteral("EXP") };
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(table->item(row, 0)->text(), sections.at(row));
        const QString state = table->item(row, 3)->text();
        if (row == 0)
            EXPECT_EQ(state, QStringLiteral("connected"));
        else
            EXPECT_TRUE(state.startsWith(QStringLiteral("failed: "))) << state.toStdString();
    }
    EXPECT_EQ(table->item(0, 2)->text(), db.name());
    EXPECT_TRUE(dmd.UniCNT_CMAN.isOpen());
}

} // namespace
