/*
 * Wraps a TestDatabase that has the real manifest schema installed at construction, with helpers
 * to seed userlogin rows and read them back. Tests take rows() snapshots before and after a call
 * and compare whole maps, so any write to the table shows up.
 */
#pragma once

#include "db/SchemaInstaller.h"
#include "db/Sql.h"
#include "support/TestServer.h"

#include <QMap>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

// A manifest database with the real schema for the user tests.
class UsersTestDb
{
public:
    // Installs the schema in the constructor so the userlogin table exists before any helper or
    // any code under test uses db().
    UsersTestDb() { InstallSchema(m_db.param(), DatabaseKind::Manifest); }

    QSqlDatabase db() { return m_db.db(); }

    // A null password or box is stored as NULL.
    void addUser(const QString &user, const QString &password, const QString &box = QString(),
        const QString &admin = QStringLiteral("N"))
    {
        // Values are bound as named parameters, so names with quotes go in exactly as given.
        Sql::exec(db(),
            QStringLiteral("INSERT INTO userlogin (iduser, idpassword, idbox, stadmin) VALUES (:u, :p, :b, :a)"),
            { { QStringLiteral("u"), user }, { QStringLiteral("p"), password }, { QStringLiteral("b"), box },
                { QStringLiteral("a"), admin } });
    }

    QString storedPassword(const QString &user)
    {
        // QVariant::toString gives an empty string both for a missing row and for a NULL column.
        return Sql::scalar(db(), QStringLiteral("SELECT idpassword FROM userlogin WHERE iduser = :u"),
            { { QStringLiteral("u"), user } })
            .toString();
    }

    // Every user row: name -> password, box, admin.
    QMap<QString, QStringList> rows()
    {
        // Keyed by iduser in a QMap, so the keys come out sorted and two snapshots compare equal
        // regardless of the order the query returns rows.
        QMap<QString, QStringList> all;
        QSqlQuery q = Sql::exec(db(), QStringLiteral("SELECT iduser, idpassword, idbox, stadmin FROM userlogin"));
        // toString turns NULL into "", so a NULL column and an empty string look the same in a
        // snapshot.
        while (q.next())
            all.insert(q.value(0).toString(), { q.value(1).toString(), q.value(2).toString(), q.value(3).toString() });
        return all;
    }

private:
    TestDatabase m_db;
};
