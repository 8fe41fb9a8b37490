#pragma once

#include "db/DbConnection.h"
#include "db/SchemaInstaller.h"
#include "db/Sql.h"
#include "support/ManifestSeed.h"
#include "support/TestServer.h"
#include "support/TestText.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariantMap>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace manifesttest {

// A manifest database of its own with a second connection that sees only
// what has been committed.
class ManifestTestDb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallSchema(m_db.param(), DatabaseKind::Manifest);
        ASSERT_TRUE(m_observer.open(m_db.param())) << m_observer.lastError().toStdString();
    }

    QSqlDatabase db() { return m_db.db(); }
    QSqlDatabase observer() { return m_observer.database(); }

    // Column names come from the tests themselves.
    QVariant insert(const QString &table, const QVariantMap &values)
    {
        return manifestseed::insertRow(db(), table, values);
    }

    // Every row of the statement, columns by name.
    static QList<QVariantMap> rows(const QSqlDatabase &on, const QString &sql, const QVariantMap &params = {})
    {
        QSqlQuery query = Sql::exec(on, sql, params);
        QList<QVariantMap> all;
        while (query.next()) {
            QVariantMap row;
            const QSqlRecord record = query.record();
            for (int i = 0; i < record.count(); ++i)
                row.insert(record.fieldName(i), query.value(i));
            all << row;
        }
        return all;
    }

    // The first column of every row, as text.
    static QStringList column(const QSqlDatabase &on, const QString &sql, const QVariantMap &params = {})
    {
        QStringList values;
        QSqlQuery query = Sql::exec(on, sql, params);
        while (query.next())
            values << query.value(0).toString();
        return values;
    }

    TestDatabase m_db;
    DbConnection m_observer { TestServer::uniqueName(QStringLiteral("observer")) };
};

// Two rows with the same columns and, column by column, equal values.
inline void expectSameRow(const QVariantMap &actual, const QVariantMap &expected)
{
    EXPECT_EQ(strs(actual.keys()), strs(expected.keys()));
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it)
        EXPECT_TRUE(actual.value(it.key()) == it.value())
            << str(it.key()) << ": " << str(actual.value(it.key()).toString()) << " instead of "
            << str(it.value().toString());
}

} // namespace manifesttest
