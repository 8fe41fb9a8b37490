#pragma once

#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

// A prepared select run through the client library on a QMYSQL connection's
// own session, for reading many rows: they stream from the server into
// reused buffers, where Qt's driver first stores the whole result and then
// converts it row by row. Parameters are written "?" and bound as text.
// Columns of DOUBLE and FLOAT read as double, NULL as a null QVariant, all
// others as text (as Qt's driver reads them). Statements that run many
// times with few rows (run()) also go this way: Qt's driver resets a prepared
// statement on the server before each execution, a second round trip.
//
// The connection must not be used for anything else while rows are being
// read (from execute() until finish() or the last next()).
class NativeStatement
{
public:
    // Throws DatabaseError when the connection is not an open MariaDB one or
    // the statement cannot be prepared.
    NativeStatement(const QSqlDatabase &db, const QString &sql);
    ~NativeStatement();
    NativeStatement(const NativeStatement &) = delete;
    NativeStatement &operator=(const NativeStatement &) = delete;

    // Runs the statement with one value per "?" and reads its rows into the
    // client; throws DatabaseError.
    NativeStatement &execute(const QStringList &params);
    // Runs a statement that gives no rows (an INSERT, an UPDATE) with one
    // value per "?"; answers the number of rows it changed. Throws DatabaseError.
    qulonglong run(const QStringList &params);

    // The result's columns (names only), valid after execute().
    const QSqlRecord &record() const { return m_record; }

    bool next();
    bool isNull(int column) const;
    QVariant value(int column) const;
    // The value without a QVariant: a DOUBLE or FLOAT column's number, any
    // other column's text (empty for NULL).
    bool isFloating(int column) const;
    double number(int column) const;
    QString text(int column) const;
    // Frees the rows read; the statement can run again.
    void finish();

private:
    struct Result;

    void bindAndExecute(const QStringList &params);
    void fail(const QString &what) const;

    QSqlDatabase m_db;
    void *m_stmt = nullptr; // MYSQL_STMT*
    std::unique_ptr<Result> m_result;
    QSqlRecord m_record;
};
