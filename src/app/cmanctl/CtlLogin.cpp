/*
 * Logs a command-line user in by building a data module for the program folder, opening its CMAN
 * section and authenticating with the password found by passwordFor. The session keeps the data
 * module and the account. ReceiveFolderForCommand then resolves and prepares the receive folder
 * for that session.
 */
#include "CtlLogin.h"

#include "CoreError.h"
#include "PasswordPrompt.h"
#include "exchange/ExchangeSettings.h"
#include "settings/SiteSettings.h"
#include "users/LoginService.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString passwordFor(LoginService &login, const QString &user)
{
    // Users the login service lists as free get an empty password without the environment or the
    // terminal being consulted; the name match ignores case.
    if (login.freeUserNames().contains(user, Qt::CaseInsensitive))
        return {};
    const QByteArray fromEnvironment = qgetenv("CMAN_PASSWORD");
    // isNull rather than isEmpty, so a CMAN_PASSWORD that is set but empty is used as an empty
    // password.
    if (!fromEnvironment.isNull())
        return QString::fromUtf8(fromEnvironment);
    QString typed;
    if (!PromptPassword(QStringLiteral("Password for %1: ").arg(user), typed))
        throw InputError(
            QStringLiteral("The user %1 needs a password: set CMAN_PASSWORD or run on a terminal").arg(user));
    return typed;
}

} // namespace

QSqlDatabase CtlLogin::db() const
{
    return dmd->UniCNT_CMAN.database();
}

CtlLogin LogInForCommand(const CtlContext &context, const QString &user, const QString &box)
{
    CtlLogin session;
    session.dmd = std::make_unique<TDMD>(context.home);
    if (!session.dmd->openSection(QStringLiteral("CMAN")))
        throw DatabaseError(
            QStringLiteral("Cannot open the manifest database: %1").arg(session.dmd->UniCNT_CMAN.lastError()));
    LoginService login(session.db(), SiteSettings::read(session.dmd->iniPath()));
    const std::optional<TUserLoginST> account = login.authenticate(user, passwordFor(login, user), box);
    if (!account)
        throw InputError(QStringLiteral("Login refused for user %1").arg(user));
    session.account = *account;
    return session;
}

QString ReceiveFolderForCommand(const CtlLogin &session, const QString &folderOption)
{
    if (!folderOption.isEmpty() && !QFileInfo(folderOption).isDir())
        throw InputError(QStringLiteral("No such folder: %1").arg(QDir::toNativeSeparators(folderOption)));
    // A given folder is made absolute; otherwise the stored receive folder is read from the ini
    // and path settings files.
    const QString folder = folderOption.isEmpty()
        ? ExchangeSettings::stored(session.dmd->iniPath(), session.dmd->pathSettingsFile()).receiveFolder
        : QDir(folderOption).absolutePath();
    return PrepareReceiveFolder(folder, session.dmd->programFolder());
}
