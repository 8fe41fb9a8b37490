#include "GenerateCommand.h"

#include "CoreError.h"
#include "PasswordPrompt.h"
#include "db/TDMD.h"
#include "documents/GenerationBatch.h"
#include "settings/SiteSettings.h"
#include "users/LoginService.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString passwordFor(LoginService &login, const QString &user)
{
    if (login.freeUserNames().contains(user, Qt::CaseInsensitive))
        return {};
    const QByteArray fromEnvironment = qgetenv("CMAN_PASSWORD");
    if (!fromEnvironment.isNull())
        return QString::fromUtf8(fromEnvironment);
    QString typed;
    if (!PromptPassword(QStringLiteral("Password for %1: ").arg(user), typed))
        throw InputError(
            QStringLiteral("The user %1 needs a password: set CMAN_PASSWORD or run on a terminal").arg(user));
    return typed;
}

} // namespace

int GenerateCommand::run(const CtlContext &context, const QStringList &arguments)
{
    QStringList args = arguments;
    const QString user = takeOption(args, QStringLiteral("--user"));
    const QString box = takeOption(args, QStringLiteral("--box"));
    const QString out = takeOption(args, QStringLiteral("--out"));
    const bool cancelMode = takeFlag(args, QStringLiteral("--cancel"));
    refuseOptions(args);
    if (user.isEmpty() || box.isEmpty() || args.isEmpty())
        throw UsageError("--user, --box and at least one reference number are needed");
    // A folder given here is used as it is: the stored fallback is for the stored folder only.
    if (!out.isEmpty() && !QFileInfo(out).isDir())
        throw InputError(
            GenerationBatch::folderMissingMessage() + QStringLiteral(": ") + QDir::toNativeSeparators(out));

    TDMD dmd(context.home);
    if (!dmd.openSection(QStringLiteral("CMAN")))
        throw DatabaseError(QStringLiteral("Cannot open the manifest database: %1").arg(dmd.UniCNT_CMAN.lastError()));
    const QSqlDatabase db = dmd.UniCNT_CMAN.database();

    LoginService login(db, SiteSettings::read(dmd.iniPath()));
    const std::optional<TUserLoginST> account = login.authenticate(user, passwordFor(login, user), box);
    if (!account)
        throw InputError(QStringLiteral("Login refused for user %1").arg(user));

    GenerationSettings settings = GenerationSettings::stored(dmd.iniPath(), dmd.pathSettingsFile());
    settings.box = account->idBOX;
    settings.userLogin = account->idUser;
    settings.cancelMode = cancelMode;
    if (!out.isEmpty())
        settings.outputFolder = out;
    else if (!QFileInfo(settings.outputFolder).isDir())
        throw InputError(GenerationBatch::folderMissingMessage() + QStringLiteral(": ")
            + QDir::toNativeSeparators(GenerationSettings::storedFolder(dmd.iniPath())));

    GenerationBatch batch(db, settings);
    const auto report = [&context, &batch] {
        for (const GeneratedFile &file : batch.files()) {
            context.out << QDir::toNativeSeparators(file.xmlPath) << Qt::endl;
            if (!file.jsonPath.isEmpty())
                context.out << QDir::toNativeSeparators(file.jsonPath) << Qt::endl;
        }
    };
    try {
        batch.run(args);
    } catch (const CoreError &) {
        report();
        throw;
    }
    report();
    context.out << QStringLiteral("%1 %2 written")
                       .arg(batch.files().size())
                       .arg(cancelMode ? QStringLiteral("cancellations") : QStringLiteral("manifests"));
    if (!batch.withoutItems().isEmpty())
        context.out << QStringLiteral("; without items, skipped: ") << batch.withoutItems().join(QStringLiteral(", "));
    context.out << Qt::endl;
    return 0;
}
