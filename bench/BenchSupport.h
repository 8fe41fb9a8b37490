#pragma once

// Shared by the benchmarks: medians, the raw client library baseline and the
// generated port table.

#include "db/Sql.h"
#include "settings/TDBConnectParam.h"

#include <QByteArrayList>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mysql.h>
#include <vector>

namespace bench {

// Bytes that do not compress, as a signed file or an answer's attachment.
inline QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &c : bytes)
        c = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// Base64 in lines of 76 characters, as MIME writes an attachment.
inline QByteArray mimeBase64(const QByteArray &bytes)
{
    const QByteArray base64 = bytes.toBase64();
    QByteArray lines;
    for (qsizetype i = 0; i < base64.size(); i += 76)
        lines += base64.mid(i, 76) + "\r\n";
    return lines;
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Watches a widget (install it as an event filter) for a paint.
class PaintSpy : public QObject
{
public:
    bool painted = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

// A raw client library connection on the database; ends the program when it fails.
inline MYSQL *rawConnect(const TDBConnectParam &p)
{
    MYSQL *mysql = mysql_init(nullptr);
    if (!mysql_real_connect(mysql, p.ServerName.toUtf8().constData(), p.UserName.toUtf8().constData(),
            p.Password.toUtf8().constData(), p.DBName.toUtf8().constData(), static_cast<unsigned>(p.Port), nullptr,
            0)) {
        std::fprintf(stderr, "raw client: %s\n", mysql_error(mysql));
        std::exit(1);
    }
    mysql_set_character_set(mysql, "utf8mb4");
    return mysql;
}

// Runs one statement on a raw connection; ends the program when it fails.
inline void rawRun(MYSQL *mysql, const QByteArray &sql)
{
    if (mysql_real_query(mysql, sql.constData(), static_cast<unsigned long>(sql.size())) != 0) {
        std::fprintf(stderr, "raw client: %s\n", mysql_error(mysql));
        std::exit(1);
    }
}

// Seconds to run the statements one after the other through the client
// library, every value of every row fetched unbuffered; -1 when no row came.
inline double rawReadSeconds(const TDBConnectParam &p, const QByteArrayList &statements)
{
    MYSQL *mysql = rawConnect(p);
    QElapsedTimer timer;
    timer.start();
    unsigned long long bytes = 0;
    for (const QByteArray &sql : statements) {
        if (mysql_real_query(mysql, sql.constData(), static_cast<unsigned long>(sql.size())) != 0) {
            std::fprintf(stderr, "raw client: %s\n", mysql_error(mysql));
            std::exit(1);
        }
        MYSQL_RES *result = mysql_use_result(mysql);
        const unsigned fields = mysql_num_fields(result);
        while (mysql_fetch_row(result)) {
            const unsigned long *lengths = mysql_fetch_lengths(result);
            for (unsigned i = 0; i < fields; ++i)
                bytes += lengths[i];
        }
        mysql_free_result(result);
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    mysql_close(mysql);
    return bytes > 0 ? seconds : -1;
}

// rows ports in refipc: distinct 5-character codes in scrambled order (k runs
// through distinct values of 26^4; four letters from k and a digit), Thai
// names, three countries.
inline void fillPorts(const QSqlDatabase &db, int rows)
{
    Sql::exec(db,
        QStringLiteral(
            "INSERT INTO refipc (IPCCDE, POTNME, CTYCDE) "
            "SELECT CONCAT(CHAR(65 + k DIV 17576 % 26), CHAR(65 + k DIV 676 % 26), CHAR(65 + k DIV 26 % 26), "
            "CHAR(65 + k % 26), CHAR(48 + seq % 10)), CONCAT('ท่าเรือ ', seq), ELT(1 + seq % 3, 'TH', 'LA', 'KH') "
            "FROM (SELECT seq, seq * 7919 % 456976 AS k FROM seq_1_to_%1) s")
            .arg(rows));
}

} // namespace bench
