#pragma once

#include <QSqlDatabase>
#include <QString>

// A connection name no other connection of the process uses.
QString UniqueConnectionName(const QString &stem);

// A QSQLITE connection of its own on one file, removed again at the end.
class SqliteConnection
{
public:
    explicit SqliteConnection(const QString &file);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;

    // Opens the file; throws FileError naming it when that fails.
    QSqlDatabase open() const;
    QSqlDatabase database() const { return QSqlDatabase::database(m_name, false); }

private:
    QString m_name;
};
