#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct CtlResult
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the built cmanctl on a program folder; standard input is closed.
inline CtlResult cmanctl(const QString &home, const QStringList &args,
    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QStringLiteral(CMAN_BIN_DIR "/cmanctl"), QStringList { QStringLiteral("--home"), home } + args);
    process.waitForFinished(300000);
    return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
        QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError()) };
}

// The control characters of a command's output other than its line ends, as
// "U+001b U+009b ..." (empty when there are none).
inline QString controlsIn(const QString &output)
{
    QString found;
    for (const QChar c : output)
        if (c != u'\n' && (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0x9f)))
            found += QStringLiteral("U+%1 ").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    return found;
}
