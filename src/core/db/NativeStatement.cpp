/*
 * Runs prepared statements through the MariaDB C API on the session that Qt's QMYSQL driver
 * already holds. The constructor takes the MYSQL handle from the driver and prepares the text.
 * bindAndExecute binds every parameter as a UTF-8 string and executes; after that, run() reports
 * the affected rows, or execute() binds one output buffer per column into a Result. next() fetches
 * into those buffers, enlarging any text buffer a value overflowed, and the accessors read the
 * current row. finish(), a new execution or destruction frees the pending rows.
 */
#include "db/NativeStatement.h"

#include "CoreError.h"

#include <QSqlDriver>
#include <QSqlField>
#include <mysql.h>
#include <vector>

namespace {

MYSQL *sessionOf(const QSqlDatabase &db)
{
    // A closed connection or a missing driver gives an invalid variant, which then fails the type
    // check.
    const QVariant handle = db.isOpen() && db.driver() ? db.driver()->handle() : QVariant();
    // Qt names the handle's type by the library's struct or by its typedef.
    const char *type = handle.isValid() ? handle.typeName() : nullptr;
    if (!type || (qstrcmp(type, "MYSQL*") != 0 && qstrcmp(type, "st_mysql*") != 0))
        throw DatabaseError(QStringLiteral("Database error: the connection %1 is not an open MariaDB connection.")
                                .arg(db.connectionName()));
    // The variant stores the MYSQL pointer itself, so its data is read as a pointer to that
    // pointer.
    return *static_cast<MYSQL *const *>(handle.constData());
}

MYSQL_STMT *statementOf(void *stmt)
{
    return static_cast<MYSQL_STMT *>(stmt);
}

} // namespace

// The bound output buffers of one result, reused for every row.
struct NativeStatement::Result
{
    // Each column is bound either to number (DOUBLE and FLOAT) or to text. The library fills
    // length, null and truncated on every fetch.
    struct Column
    {
        bool floating = false;
        std::vector<char> text;
        double number = 0;
        unsigned long length = 0;
        my_bool null = 0;
        my_bool truncated = 0;
    };

    MYSQL_RES *metadata = nullptr;
    std::vector<Column> columns;
    std::vector<MYSQL_BIND> binds;

    ~Result()
    {
        if (metadata)
            mysql_free_result(metadata);
    }

    // Must be called again whenever text is resized, since its data pointer may move. The bind
    // points into columns[i], so columns must not be reallocated once bound.
    void bindColumn(std::size_t i)
    {
        Column &column = columns[i];
        MYSQL_BIND &bind = binds[i];
        // Zeroing clears every field left over from an earlier binding of this column.
        bind = MYSQL_BIND {};
        bind.is_null = &column.null;
        bind.length = &column.length;
        bind.error = &column.truncated;
        if (column.floating) {
            bind.buffer_type = MYSQL_TYPE_DOUBLE;
            bind.buffer = &column.number;
        } else {
            bind.buffer_type = MYSQL_TYPE_STRING;
            bind.buffer = column.text.data();
            bind.buffer_length = static_cast<unsigned long>(column.text.size());
        }
    }
};

NativeStatement::NativeStatement(const QSqlDatabase &db, const QString &sql)
    : m_db(db)
{
    MYSQL *session = sessionOf(db);
    m_stmt = mysql_stmt_init(session);
    if (!m_stmt)
        throw DatabaseError(QStringLiteral("Database error: %1").arg(QString::fromUtf8(mysql_error(session))),
            static_cast<int>(mysql_errno(session)));
    const QByteArray text = sql.toUtf8();
    if (mysql_stmt_prepare(statementOf(m_stmt), text.constData(), static_cast<unsigned long>(text.size())) != 0) {
        // No destructor runs for a constructor that throws.
        try {
            // fail() reads the reason while the statement still exists and always throws, so the
            // catch is the only way out and closes the handle before rethrowing.
            fail(QString());
        } catch (...) {
            mysql_stmt_close(statementOf(m_stmt));
            throw;
        }
    }
}

NativeStatement::~NativeStatement()
{
    // The Result, and with it the metadata from this statement, is freed before the statement
    // itself is closed.
    m_result.reset();
    if (m_stmt)
        mysql_stmt_close(statementOf(m_stmt));
}

void NativeStatement::fail(const QString &what) const
{
    const QString reason = QString::fromUtf8(mysql_stmt_error(statementOf(m_stmt)));
    // The library's reason is preferred; what serves only when it is empty, e.g. "Database error:
    // the values cannot be bound".
    throw DatabaseError(QStringLiteral("Database error: %1").arg(reason.isEmpty() ? what : reason),
        static_cast<int>(mysql_stmt_errno(statementOf(m_stmt))));
}

void NativeStatement::bindAndExecute(const QStringList &params)
{
    // Rows pending from an earlier execute() are released first, so the statement can run again.
    finish();
    MYSQL_STMT *stmt = statementOf(m_stmt);
    if (mysql_stmt_param_count(stmt) != static_cast<unsigned long>(params.size()))
        throw DatabaseError(QStringLiteral("Database error: the statement takes %1 values, %2 given.")
                                .arg(mysql_stmt_param_count(stmt))
                                .arg(params.size()));
    std::vector<QByteArray> values;
    std::vector<unsigned long> lengths;
    std::vector<MYSQL_BIND> binds(static_cast<std::size_t>(params.size()));
    // Both vectors are reserved up front so push_back never reallocates. Each bind keeps pointers
    // into values and lengths, and they must stay valid until mysql_stmt_execute has run.
    values.reserve(binds.size());
    lengths.reserve(binds.size());
    for (std::size_t i = 0; i < binds.size(); ++i) {
        values.push_back(params.at(static_cast<qsizetype>(i)).toUtf8());
        lengths.push_back(static_cast<unsigned long>(values.back().size()));
        binds[i].buffer_type = MYSQL_TYPE_STRING;
        binds[i].buffer = values.back().data();
        binds[i].buffer_length = lengths.back();
        binds[i].length = &lengths.back();
    }
    // A statement without "?" skips binding; the count check has already made params empty in that
    // case.
    if (!binds.empty() && mysql_stmt_bind_param(stmt, binds.data()))
        fail(QStringLiteral("the values cannot be bound"));
    if (mysql_stmt_execute(stmt) != 0)
        fail(QString());
}

qulonglong NativeStatement::run(const QStringList &params)
{
    bindAndExecute(params);
    return mysql_stmt_affected_rows(statementOf(m_stmt));
}

NativeStatement &NativeStatement::execute(const QStringList &params)
{
    bindAndExecute(params);
    MYSQL_STMT *stmt = statementOf(m_stmt);
    auto result = std::make_unique<Result>();
    result->metadata = mysql_stmt_result_metadata(stmt);
    // A statement that gives no rows, such as an INSERT, has no result metadata and is refused
    // here after it has run; run() serves those.
    if (!result->metadata)
        fail(QStringLiteral("the statement gives no rows"));
    const unsigned int count = mysql_num_fields(result->metadata);
    const MYSQL_FIELD *fields = mysql_fetch_fields(result->metadata);
    result->columns.resize(count);
    result->binds.resize(count);
    QSqlRecord record;
    for (unsigned int i = 0; i < count; ++i) {
        record.append(QSqlField(QString::fromUtf8(fields[i].name, fields[i].name_length)));
        auto &column = result->columns[i];
        column.floating = fields[i].type == MYSQL_TYPE_DOUBLE || fields[i].type == MYSQL_TYPE_FLOAT;
        // Most values are short; a longer one grows its buffer in next().
        column.text.resize(std::min<std::size_t>(std::max<std::size_t>(fields[i].length, 64), 1024) + 1);
        result->bindColumn(i);
    }
    if (count > 0 && mysql_stmt_bind_result(stmt, result->binds.data()))
        fail(QStringLiteral("the columns cannot be bound"));
    // Set only after every bind succeeded; after a throw m_result stays null, because
    // bindAndExecute called finish(), and next() answers false.
    m_record = record;
    m_result = std::move(result);
    return *this;
}

bool NativeStatement::next()
{
    if (!m_result)
        return false;
    MYSQL_STMT *stmt = statementOf(m_stmt);
    const int status = mysql_stmt_fetch(stmt);
    if (status == MYSQL_NO_DATA)
        return false;
    // Each text column whose value overflowed gets a buffer of its full length plus one, and only
    // that column is fetched again from offset 0.
    if (status == MYSQL_DATA_TRUNCATED) {
        for (std::size_t i = 0; i < m_result->columns.size(); ++i) {
            auto &column = m_result->columns[i];
            // Only text columns are enlarged; a double has no buffer to grow.
            if (!column.truncated || column.floating)
                continue;
            column.text.resize(column.length + 1);
            m_result->bindColumn(i);
            if (mysql_stmt_fetch_column(stmt, &m_result->binds[i], static_cast<unsigned int>(i), 0) != 0)
                fail(QStringLiteral("a value cannot be read"));
            // Cleared by hand once the column has been read again in full.
            column.truncated = 0;
        }
        // The grown buffers serve the following rows.
        if (mysql_stmt_bind_result(stmt, m_result->binds.data()))
            fail(QStringLiteral("the columns cannot be bound"));
    } else if (status != 0) {
        fail(QStringLiteral("a row cannot be read"));
    }
    return true;
}

bool NativeStatement::isNull(int column) const
{
    // Requires a result from execute() and a column index below record().count().
    return m_result->columns[static_cast<std::size_t>(column)].null != 0;
}

QVariant NativeStatement::value(int column) const
{
    if (isNull(column))
        return QVariant();
    if (isFloating(column))
        return number(column);
    return text(column);
}

bool NativeStatement::isFloating(int column) const
{
    return m_result->columns[static_cast<std::size_t>(column)].floating;
}

double NativeStatement::number(int column) const
{
    const auto &value = m_result->columns[static_cast<std::size_t>(column)];
    // A NULL reads as 0 here, while value() answers a null QVariant for it.
    return value.null ? 0 : value.number;
}

QString NativeStatement::text(int column) const
{
    const auto &value = m_result->columns[static_cast<std::size_t>(column)];
    if (value.null || value.floating)
        return QString();
    // length is the value's real size from the fetch, not the buffer's, so the spare byte and any
    // stale bytes are not read.
    return QString::fromUtf8(value.text.data(), static_cast<qsizetype>(value.length));
}

void NativeStatement::finish()
{
    if (!m_result)
        return;
    m_result.reset();
    // The library discards the rows not yet fetched, so the session is free for other statements
    // again.
    mysql_stmt_free_result(statementOf(m_stmt));
}
