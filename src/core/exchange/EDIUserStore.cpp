/*
 * Maps mailbox settings to and from rows of ediuser. settingsOf reads a query row into
 * EDIUserSettings, and parametersOf turns settings into named parameters for the insert, update
 * and delete statements that the constructor builds once from fieldList. save and remove each run
 * inside RunUnitOfWork and lock rows with select ... for update before writing, so the checks they
 * make still hold when the write runs. Ports are checked before any transaction starts, and null
 * texts are bound as empty texts throughout.
 */
#include "exchange/EDIUserStore.h"

#include "CoreError.h"
#include "db/Sql.h"
#include "db/UnitOfWork.h"

#include <QSqlQuery>

namespace {

const QString table = QStringLiteral("ediuser");
const QString keyList = QStringLiteral("idbox|=|");

// checkPort accepts every port from 0 up to and including this value.
constexpr int highestPort = 65535;

// Not null: an empty field is stored as an empty text.
QString textOf(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

// Throws InputError naming the account: an smtpport of 70000 gives "The SMTP port must be a number
// from 0 to 65535, not 70000."
void checkPort(int port, const QString &account)
{
    if (port < 0 || port > highestPort)
        throw InputError(QStringLiteral("The %1 port must be a number from 0 to %2, not %3.")
                             .arg(account)
                             .arg(highestPort)
                             .arg(port));
}

// Gives one named parameter per column of fieldList; every text goes through textOf, and the ports
// stay ints.
QVariantMap parametersOf(const EDIUserSettings &s)
{
    return { { QStringLiteral("idbox"), textOf(s.idbox) }, { QStringLiteral("refnum"), textOf(s.refnum) },
        { QStringLiteral("taxno"), textOf(s.taxno) }, { QStringLiteral("pop3"), textOf(s.pop3) },
        { QStringLiteral("pop3port"), s.pop3port }, { QStringLiteral("pop3user"), textOf(s.pop3user) },
        { QStringLiteral("pop3pwd"), textOf(s.pop3pwd) }, { QStringLiteral("smtp"), textOf(s.smtp) },
        { QStringLiteral("smtpport"), s.smtpport }, { QStringLiteral("smtpuser"), textOf(s.smtpuser) },
        { QStringLiteral("smtppwd"), textOf(s.smtppwd) }, { QStringLiteral("youremail"), textOf(s.youremail) },
        { QStringLiteral("toemail"), textOf(s.toemail) }, { QStringLiteral("webapiserver"), textOf(s.webapiserver) },
        { QStringLiteral("webapiusername"), textOf(s.webapiusername) },
        { QStringLiteral("webapipassword"), textOf(s.webapipassword) } };
}

// Reads each column by name, so the column order of select * does not matter; a NULL text column
// reads as an empty string and a NULL port as 0.
EDIUserSettings settingsOf(const QSqlQuery &row)
{
    auto text = [&](const char *column) { return row.value(QString::fromLatin1(column)).toString(); };
    EDIUserSettings s;
    s.idbox = text("idbox");
    s.refnum = text("refnum");
    s.taxno = text("taxno");
    s.pop3 = text("pop3");
    s.pop3port = row.value(QStringLiteral("pop3port")).toInt();
    s.pop3user = text("pop3user");
    s.pop3pwd = text("pop3pwd");
    s.smtp = text("smtp");
    s.smtpport = row.value(QStringLiteral("smtpport")).toInt();
    s.smtpuser = text("smtpuser");
    s.smtppwd = text("smtppwd");
    s.youremail = text("youremail");
    s.toemail = text("toemail");
    s.webapiserver = text("webapiserver");
    s.webapiusername = text("webapiusername");
    s.webapipassword = text("webapipassword");
    return s;
}

} // namespace

// The statements are built once here from the table, fieldList and keyList; save and remove only
// choose among them.
EDIUserStore::EDIUserStore(const QSqlDatabase &db)
    : m_db(db)
    , m_statements(BuildSQLParams(table, fieldList(), keyList, QString(), false))
{
}

const QString &EDIUserStore::fieldList()
{
    static const QString fields = QStringLiteral("idbox;refnum;taxno;pop3;pop3port;pop3user;pop3pwd;smtp;smtpport;"
                                                 "smtpuser;smtppwd;youremail;toemail;webapiserver;webapiusername;"
                                                 "webapipassword");
    return fields;
}

std::optional<EDIUserSettings> EDIUserStore::load(const QString &idbox) const
{
    // A null id is bound as empty text, and only the first matching row is read.
    QSqlQuery row = Sql::exec(m_db, QStringLiteral("select * from ediuser where idbox = :idbox"),
        { { QStringLiteral("idbox"), textOf(idbox) } });
    if (!row.next())
        return std::nullopt;
    return settingsOf(row);
}

bool EDIUserStore::exists(const QString &idbox) const
{
    // Reads the whole row just to test whether it is there.
    return load(idbox).has_value();
}

void EDIUserStore::save(const EDIUserSettings &settings, const std::optional<QString> &refnumShown)
{
    // Both ports are checked before the transaction opens, so a bad port writes nothing.
    checkPort(settings.pop3port, QStringLiteral("POP3"));
    checkPort(settings.smtpport, QStringLiteral("SMTP"));
    RunUnitOfWork(m_db, [&] {
        QVariantMap values = parametersOf(settings);
        // Locks the mailbox's row, if there is one, until the unit of work ends, so the refnum
        // read here cannot change before the write.
        QSqlQuery row = Sql::exec(m_db, QStringLiteral("select refnum from ediuser where idbox = :idbox for update"),
            { { QStringLiteral("idbox"), values.value(QStringLiteral("idbox")) } });
        const bool there = row.next();
        // Example: the window showed refnum 120, another workstation has since drawn up to 125,
        // and the user left 120 untouched, so the stored 125 is written back. If the user typed
        // 130, or no refnumShown was given, 130 is written as it is.
        if (there && refnumShown && settings.refnum == *refnumShown)
            values.insert(QStringLiteral("refnum"), row.value(0));
        // Ends the select's result set before the write statement runs on the same connection.
        row.finish();
        // Whether the statement is an update or an insert depends only on whether the locked
        // select found a row.
        Sql::exec(m_db, there ? m_statements.updateSql : m_statements.insertSql, values);
    });
}

void EDIUserStore::remove(const QString &idbox)
{
    RunUnitOfWork(m_db, [&] {
        // Locks every row, not just this mailbox's, so the count below cannot change before the
        // delete.
        QSqlQuery all = Sql::exec(m_db, QStringLiteral("select idbox from ediuser for update"));
        int count = 0;
        bool there = false;
        while (all.next()) {
            ++count;
            // The id is matched here ignoring case, and every row is still counted.
            there = there || all.value(0).toString().compare(idbox, Qt::CaseInsensitive) == 0;
        }
        // This is checked before existence, so with one row in the table even an unknown id gets
        // this message.
        if (count < 2)
            throw InputError(QString::fromUtf8("ไม่สามารถลบได้\r\n(ต้องมีเมล์บ๊อกซ์มากว่าหนึ่ง)"));
        if (!there)
            throw InputError(QStringLiteral("Mailbox \"%1\" has no settings to delete.").arg(idbox));
        // Runs only after both checks have passed, inside the same transaction as the lock.
        Sql::exec(m_db, m_statements.deleteSql, { { QStringLiteral("idbox"), textOf(idbox) } });
    });
}
