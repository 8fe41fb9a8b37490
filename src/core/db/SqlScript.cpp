/*
 * Splits SQL script text into statements in a single left-to-right scan that tracks whether it is
 * inside quoted text, so ";" and "--" count only outside quotes. readFile decodes a whole file as
 * UTF-8 and hands it to split.
 */
#include "db/SqlScript.h"

#include "CoreError.h"

#include <QFile>

namespace SqlScript {

namespace {

bool startsComment(const QString &script, qsizetype i)
{
    if (script.at(i) != u'-' || i + 1 >= script.size() || script.at(i + 1) != u'-')
        return false;
    // "--" counts only when a blank or the end of the text follows, so "a--b" stays as text.
    return i + 2 >= script.size() || script.at(i + 2).isSpace();
}

} // namespace

QStringList split(const QString &script)
{
    QStringList statements;
    QString current;
    QChar quote; // the open quote character, null outside quoted text
    const auto finish = [&] {
        // Trimming and dropping empty text means ";;" adds nothing, while a last statement without
        // ";" is still kept by the final call.
        const QString statement = current.trimmed();
        if (!statement.isEmpty())
            statements.append(statement);
        current.clear();
    };
    for (qsizetype i = 0; i < script.size(); ++i) {
        const QChar c = script.at(i);
        if (!quote.isNull()) {
            current += c;
            if (c == quote) {
                // A doubled quote stays inside the quoted text, so 'it''s' is one piece.
                if (i + 1 < script.size() && script.at(i + 1) == quote)
                    current += script.at(++i);
                else
                    quote = QChar();
            }
        } else if (c == u'\'' || c == u'"' || c == u'`') {
            quote = c;
            current += c;
        } else if (startsComment(script, i)) {
            // The scan stops on the newline, and the for loop's ++i then skips it, so a newline is
            // added back to keep the text on either side apart.
            while (i < script.size() && script.at(i) != u'\n')
                ++i;
            current += u'\n';
        } else if (c == u';') {
            finish();
        } else {
            current += c;
        }
    }
    if (!quote.isNull())
        throw InputError(QStringLiteral("SQL script: quoted text starting with %1 is not closed").arg(quote));
    finish();
    return statements;
}

QStringList readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    return split(QString::fromUtf8(file.readAll()));
}

} // namespace SqlScript
