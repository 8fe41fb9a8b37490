/*
 * hash-password takes no arguments, reads the password from CMAN_PASSWORD or a prompt without
 * echo, and prints its hash on one line.
 */
#include "HashPasswordCommand.h"

#include "CoreError.h"
#include "PasswordPrompt.h"
#include "users/LoginService.h"

int HashPasswordCommand::run(const CtlContext &context, const QStringList &args)
{
    refuseOptions(args);
    if (!args.isEmpty())
        throw UsageError("hash-password takes no arguments");
    QString password = QString::fromUtf8(qgetenv("CMAN_PASSWORD"));
    // An empty CMAN_PASSWORD counts as unset; without a terminal there is no password, so the
    // command fails.
    if (password.isEmpty() && !PromptPassword(QStringLiteral("Password: "), password))
        throw InputError(QStringLiteral("No password: set CMAN_PASSWORD or run on a terminal"));
    context.out << LoginService::hashPassword(password) << Qt::endl;
    return 0;
}
