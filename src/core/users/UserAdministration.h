#pragma once

#include "users/TUserLoginST.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

// One row of the user list; the password never leaves the table.
struct ProgramUser
{
    QString iduser;
    QString idbox;
    QString stadmin; // as stored
    bool admin = false; // stadmin is "Y", without regard to case

    bool operator==(const ProgramUser &) const = default;
};

// The rules of the program-user administration, for the logged-in user.
class UserAdministration
{
public:
    enum class SaveResult {
        AskConfirmUpdate, // the user exists: ask askUpdateText, then save again with confirmedUpdate
        Inserted,
        Updated,
    };
    struct SaveOutcome
    {
        SaveResult result;
        bool NowUserEdited = false; // the logged-in user's own row was saved: he must log in again
    };

    enum class DeleteOutcome {
        Nothing, // no name, or no such user
        RefusedSelf, // show refusedSelfText
        RefusedLast, // show refusedLastText
        NeedsConfirmation, // ask askDeleteText, then remove again with confirmed
        Deleted,
    };

    inline static const QString askUpdateText = QStringLiteral("ต้องการอัพเดทหรือไม่ ?");
    inline static const QString askDeleteText = QStringLiteral("ต้องการลบใช่หรือไม่ ?");
    inline static const QString refusedSelfText = QStringLiteral("user ที่ล๊อกอินอยู่ไม่สามารถลบตัวเองได้ !!!");
    inline static const QString refusedLastText = QStringLiteral("เหลือ user อยู่หนึ่ง user\r\nไม่สามารถลบได้ !!!");
    // Said to a user who is no administrator instead of opening the window.
    inline static const QString onlyAdministratorsText
        = QStringLiteral("Only an administrator can set up the program users.");

    static constexpr int maxBoxLength = 4;

    UserAdministration(const QSqlDatabase &db, const TUserLoginST &loggedIn);

    // Only administrators may open the administration.
    static bool mayAdminister(const TUserLoginST &user) { return user.stAdmin; }

    // All users ordered by iduser.
    QList<ProgramUser> users() const;

    // Saves a user. An empty password keeps the stored one; noPassword stores
    // none (no password needed); a typed password is stored hashed. The box
    // is upper-cased. Throws InputError for an empty name, a box longer than
    // maxBoxLength, a password together with noPassword, and a new user with
    // neither.
    SaveOutcome save(const QString &user, const QString &password, bool noPassword, const QString &box, bool admin,
        bool confirmedUpdate);

    // Deletes a user after confirmation; never the logged-in user, never the last one.
    DeleteOutcome remove(const QString &user, bool confirmed = false);

private:
    QSqlDatabase m_db;
    TUserLoginST m_loggedIn;
};
