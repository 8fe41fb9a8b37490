#pragma once

#include "settings/SiteSettings.h"
#include "users/TUserLoginST.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>

// Checks a login against the program users of the manifest database and the
// two built-in maintenance accounts.
//
// A stored password is an Argon2id hash, empty (no password needed) or, in
// rows written before hashing, plain text. A plain-text row that matches, or a
// hash made with a lower cost than today's, is rewritten as a new hash.
class LoginService
{
public:
    // site supplies the hashes of the built-in accounts; without one that
    // account cannot log in.
    LoginService(const QSqlDatabase &db, const SiteSettings &site, const TUserLoginFD &fields = {});

    // Removes rows that carry a built-in account's name.
    void removeBuiltInRows();

    // All user names in table order.
    QStringList userNames() const;
    // Users that need no password.
    QStringList freeUserNames() const;
    // Mailbox ids of ediuser, sorted.
    QStringList mailboxIds() const;

    // The user's record, or nothing for a wrong name or password. The name is
    // found without regard to case; the row's mailbox, when it has one, wins
    // over chosenBox.
    std::optional<TUserLoginST> authenticate(
        const QString &typedUser, const QString &typedPassword, const QString &chosenBox);

    // Argon2id hash of a password, as stored. Throws InputError for an empty password.
    static QString hashPassword(const QString &password);
    // Whether password matches an Argon2id hash; false for anything that is not one.
    static bool verifyHash(const QString &hash, const QString &password);
    static bool isHash(const QString &stored);

    // Name of the built-in maintenance account that the editors' permission
    // rules let past their locks.
    static QString maintenanceAccount();

private:
    // Whether a hash was made with a lower cost or another kind than hashPassword uses.
    static bool needsRehash(const QString &hash);
    // Stores the hash of password for user while the row still holds stored.
    void replacePassword(const QString &user, const QString &stored, const QString &password);

    QSqlDatabase m_db;
    SiteSettings m_site;
    TUserLoginFD m_fields;
};
