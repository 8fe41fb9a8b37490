/*
 * send checks its options, logs in, resolves each named file against the XML folder from the
 * stored exchange settings, and passes the list to MailExchange::send with the chosen receiver
 * index. It prints a line per file and then a count, and returns 1 unless every file was sent.
 */
#include "SendCommand.h"

#include "CoreError.h"
#include "CtlLogin.h"
#include "TerminalText.h"
#include "exchange/ExchangeSettings.h"
#include "exchange/MailExchange.h"

#include <QDir>

int SendCommand::run(const CtlContext &context, const QStringList &arguments)
{
    QStringList args = arguments;
    const QString user = takeOption(args, QStringLiteral("--user"));
    const QString box = takeOption(args, QStringLiteral("--box"));
    const QString party = takeOption(args, QStringLiteral("--party"));
    refuseOptions(args);
    if (user.isEmpty() || box.isEmpty() || args.isEmpty())
        throw UsageError("--user, --box and at least one file are needed");
    // The receiver index is 0 when --party is absent; e.g. --party 3 or --party x is refused.
    int receiverIndex = 0;
    if (!party.isEmpty()) {
        bool number = false;
        receiverIndex = party.toInt(&number);
        if (!number || receiverIndex < 0 || receiverIndex > 2)
            throw UsageError("--party is 0, 1 or 2");
    }

    const CtlLogin session = LogInForCommand(context, user, box);
    const ExchangeSettings settings = ExchangeSettings::stored(session.dmd->iniPath(), session.dmd->pathSettingsFile());
    const QDir folder(settings.xmlFolder);
    QStringList files;
    for (const QString &name : args) {
        // Absolute names are kept as they are by absoluteFilePath; relative ones, e.g. a.xml,
        // become a.xml inside the XML folder.
        const QString path = folder.absoluteFilePath(QDir::fromNativeSeparators(name));
        // Every file must exist before anything is sent, so one missing name stops the whole
        // batch.
        if (!QFileInfo(path).isFile())
            throw InputError(QStringLiteral("No such file: %1").arg(QDir::toNativeSeparators(path)));
        files << path;
    }

    ExchangeJob job = session.dmd->exchangeJob(session.account.idUser, session.account.idBOX);
    job.receiverIndex = receiverIndex;
    MailExchange exchange(session.db(), job);
    const QList<SentFile> results = exchange.send(files);
    int sent = 0;
    for (const SentFile &file : results) {
        if (file.sent) {
            ++sent;
            context.out << QStringLiteral("sent %1 -> %2").arg(PrintedPath(file.path), PrintedPath(file.backupPath))
                        << Qt::endl;
        } else {
            // simplified() folds the reason onto one line before escaping.
            const QString line = QStringLiteral("not sent %1: %2")
                                     .arg(PrintedPath(file.path), EscapeControls(file.reason().simplified()));
            context.out << line << Qt::endl;
            context.err << QStringLiteral("cmanctl: ") << line << Qt::endl;
        }
    }
    context.out << QStringLiteral("%1 of %2 sent").arg(sent).arg(results.size()) << Qt::endl;
    return sent == results.size() ? 0 : 1;
}
