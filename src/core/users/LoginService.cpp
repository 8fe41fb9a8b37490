/*
 * Checks typed credentials against the userlogin rows, whose column names come from TUserLoginFD.
 * authenticate positions the query on the typed name with LocateRecord. It verifies an Argon2id
 * hash with libsodium, or compares plain text through equal-length digests. A matching plain-text
 * password, or a hash below today's cost, is rewritten through replacePassword. Only when no row
 * carries the name are the two built-in accounts tried, against the hashes from SiteSettings. The
 * listing methods read the same table for the login dialog.
 */
#include "users/LoginService.h"

#include "CoreError.h"
#include "Sodium.h"
#include "db/QueryHelpers.h"
#include "db/Sql.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <sodium.h>

namespace {

// Matched exactly in authenticate, and only when no userlogin row carries the name.
const QString builtInAccount1 = QStringLiteral("brenvalix");
const QString builtInAccount2 = QStringLiteral("rurivovuzeder");

// Cost of the hashes written today; a stored hash below it is rewritten at the next login.
constexpr unsigned long long hashOpsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr size_t hashMemLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;

// Compares digests of both texts, so that neither the first difference nor
// the length shows in the time taken.
bool equalInConstantTime(const QString &a, const QString &b)
{
    // Needed before crypto_generichash, since this helper may run before any other libsodium call.
    InitSodium();
    const QByteArray bytesA = a.toUtf8();
    const QByteArray bytesB = b.toUtf8();
    unsigned char digestA[crypto_generichash_BYTES];
    unsigned char digestB[crypto_generichash_BYTES];
    // Both digests are crypto_generichash_BYTES long, so "abc" and "abcd" are compared over the
    // same number of bytes.
    crypto_generichash(digestA, sizeof digestA, reinterpret_cast<const unsigned char *>(bytesA.constData()),
        static_cast<unsigned long long>(bytesA.size()), nullptr, 0);
    crypto_generichash(digestB, sizeof digestB, reinterpret_cast<const unsigned char *>(bytesB.constData()),
        static_cast<unsigned long long>(bytesB.size()), nullptr, 0);
    // sodium_memcmp takes the same time wherever the digests first differ.
    return sodium_memcmp(digestA, digestB, sizeof digestA) == 0;
}

// Text beginning with Y or T is true, a number other than zero is true; a
// missing, null or unreadable column is false.
bool readFlag(const QSqlQuery &query, const QString &column)
{
    // -1 for a column the query lacks.
    const int index = query.record().indexOf(column);
    if (index < 0)
        return false;
    const QVariant value = query.value(index);
    if (value.isNull())
        return false;
    // Text types look only at the first character; any other type is read as a number.
    switch (value.metaType().id()) {
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QChar: {
        const QString text = value.toString();
        // "Yes" and "true" give true, but text "1" gives false, whereas an integer column holding
        // 1 gives true.
        return !text.isEmpty() && QStringLiteral("YyTt").contains(text.front());
    }
    default: {
        bool ok = false;
        // For example 0.5 is true, and a value that cannot be read as a number is false.
        const double number = value.toDouble(&ok);
        return ok && number != 0;
    }
    }
}

QString readText(const QSqlQuery &query, const QString &column)
{
    const int index = query.record().indexOf(column);
    return index < 0 ? QString() : query.value(index).toString();
}

} // namespace

LoginService::LoginService(const QSqlDatabase &db, const SiteSettings &site, const TUserLoginFD &fields)
    : m_db(db)
    , m_site(site)
    , m_fields(fields)
{
}

void LoginService::removeBuiltInRows()
{
    Sql::exec(m_db, QStringLiteral("delete from userlogin\rwhere (idUser='brenvalix') or (idUser='brenvalixtest')"));
}

QStringList LoginService::userNames() const
{
    // select * lets readText find whatever columns m_fields names.
    QSqlQuery query = Sql::exec(m_db, QStringLiteral("select * from userlogin"));
    QStringList names;
    while (query.next())
        names << readText(query, m_fields.idUser);
    return names;
}

QStringList LoginService::freeUserNames() const
{
    QSqlQuery query = Sql::exec(m_db, QStringLiteral("select * from userlogin"));
    QStringList names;
    while (query.next())
        if (readText(query, m_fields.idPassword).isEmpty())
            names << readText(query, m_fields.idUser);
    return names;
}

QStringList LoginService::mailboxIds() const
{
    QSqlQuery query = Sql::exec(m_db, QStringLiteral("select idbox from ediuser order by idbox"));
    QStringList ids;
    while (query.next())
        ids << query.value(0).toString();
    return ids;
}

std::optional<TUserLoginST> LoginService::authenticate(
    const QString &typedUser, const QString &typedPassword, const QString &chosenBox)
{
    // LocateRecord moves the query onto the matching row, and all reads below come from that row.
    QSqlQuery users = Sql::exec(m_db, QStringLiteral("select * from userlogin"));
    TUserLoginST login;
    if (LocateRecord(users, m_fields.idUser, typedUser)) {
        // Read before any rewrite, so replacePassword can require that the row still holds this
        // value.
        const QString stored = readText(users, m_fields.idPassword);
        const QString storedUser = readText(users, m_fields.idUser);
        if (isHash(stored)) {
            if (!verifyHash(stored, typedPassword))
                return std::nullopt;
            // Reached only after the typed password verified, so it is the typed password that
            // gets rehashed.
            if (needsRehash(stored))
                replacePassword(storedUser, stored, typedPassword);
        } else if (!equalInConstantTime(stored, typedPassword)) {
            return std::nullopt;
        } else if (!stored.isEmpty()) {
            // The row still holds its password in plain text: store the hash instead.
            replacePassword(storedUser, stored, typedPassword);
        }
        // The name as stored, not as typed.
        login.idUser = storedUser;
        login.idBOX = readText(users, m_fields.idBOX).trimmed();
        login.stAdmin = readFlag(users, m_fields.stAdmin);
        login.UseQKIM = readFlag(users, m_fields.UseQKIM);
        login.UseQKEX = readFlag(users, m_fields.UseQKEX);
        login.UseCMNF = readFlag(users, m_fields.UseCMNF);
    } else {
        // Reached only when no row has the typed name, so a row carrying a built-in name takes
        // precedence.
        QString hash;
        if (typedUser == builtInAccount1)
            hash = m_site.maintenanceHash1;
        else if (typedUser == builtInAccount2)
            hash = m_site.maintenanceHash2;
        // An empty hash leaves that account unable to log in; trimming drops surrounding
        // whitespace from the ini value.
        if (hash.isEmpty() || !verifyHash(hash.trimmed(), typedPassword))
            return std::nullopt;
        login.idUser = typedUser;
        // A built-in account gets every right and no mailbox, so chosenBox always applies to it.
        login.stAdmin = login.UseQKIM = login.UseQKEX = login.UseCMNF = true;
    }
    if (login.idBOX.isEmpty())
        login.idBOX = chosenBox;
    return login;
}

QString LoginService::hashPassword(const QString &password)
{
    // Refused because an empty stored password means that no password is needed.
    if (password.isEmpty())
        throw InputError(QStringLiteral("An empty password cannot be hashed"));
    InitSodium();
    const QByteArray bytes = password.toUtf8();
    char hash[crypto_pwhash_STRBYTES];
    // crypto_pwhash_str fails only when the computation cannot finish, usually because memory was
    // refused.
    if (crypto_pwhash_str(
            hash, bytes.constData(), static_cast<unsigned long long>(bytes.size()), hashOpsLimit, hashMemLimit)
        != 0)
        throw CoreError(QStringLiteral("Not enough memory to hash a password"));
    // The hash is NUL-terminated ASCII text.
    return QString::fromLatin1(hash);
}

bool LoginService::verifyHash(const QString &hash, const QString &password)
{
    // Plain text is never handed to the verifier as if it were a hash.
    if (!isHash(hash))
        return false;
    InitSodium();
    const QByteArray stored = hash.toLatin1();
    const QByteArray bytes = password.toUtf8();
    return crypto_pwhash_str_verify(
               stored.constData(), bytes.constData(), static_cast<unsigned long long>(bytes.size()))
        == 0;
}

bool LoginService::isHash(const QString &stored)
{
    // The prefix matches both argon2i and argon2id hashes.
    return stored.startsWith(QLatin1String("$argon2"));
}

bool LoginService::needsRehash(const QString &hash)
{
    InitSodium();
    // Answers -1 for a hash of another kind (argon2i), which is rewritten too.
    return crypto_pwhash_str_needs_rehash(hash.toLatin1().constData(), hashOpsLimit, hashMemLimit) != 0;
}

// When the row has changed, the update matches nothing and nothing is written; the column names
// are quoted because they come from m_fields.
void LoginService::replacePassword(const QString &user, const QString &stored, const QString &password)
{
    // Only while the row still holds what was read, so that a password changed meanwhile stays.
    Sql::exec(m_db,
        QStringLiteral("update userlogin set %1 = :hash where (%2 = :user) and (%1 = :old)")
            .arg(Sql::quoteIdentifier(m_fields.idPassword), Sql::quoteIdentifier(m_fields.idUser)),
        { { QStringLiteral("hash"), hashPassword(password) }, { QStringLiteral("user"), user },
            { QStringLiteral("old"), stored } });
}

QString LoginService::maintenanceAccount()
{
    // Always the first built-in account.
    return builtInAccount1;
}
