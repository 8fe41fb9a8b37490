#pragma once

// The text and pages of PDF files as poppler reads them.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace pdftext {

// text without white space and without the Thai vowel and tone marks above
// and below the line: poppler gives such a mark apart from its letter, or as
// a private-use character when the font drew it shifted.
inline QString plain(const QString &text)
{
    QString letters;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (c.isSpace() || c.category() == QChar::Other_PrivateUse || u == 0x0E31 || (u >= 0x0E34 && u <= 0x0E3A)
            || (u >= 0x0E47 && u <= 0x0E4E))
            continue;
        letters += u == 0x0E33 ? QChar(0x0E32) : c;
    }
    return letters;
}

// The output of a poppler tool; a failure is a test failure.
inline QString run(const QString &tool, const QStringList &arguments)
{
    QProcess process;
    process.start(tool, arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << tool.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The text of each page of the PDF file, made plain.
inline QStringList pages(const QString &pdf)
{
    QStringList all;
    const QString text = run(QStringLiteral("pdftotext"),
        { QStringLiteral("-raw"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-") });
    for (const QString &page : text.split(QLatin1Char('\f')))
        all << plain(page);
    if (!all.isEmpty() && all.last().isEmpty())
        all.removeLast();
    return all;
}

// The text of the PDF file as it copies back, Thai marks and line ends kept.
inline QString raw(const QString &pdf)
{
    return run(QStringLiteral("pdftotext"),
        { QStringLiteral("-raw"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-") });
}

// Index of the first page that holds text; -1 when none does.
inline qsizetype firstPageWith(const QStringList &pages, const QString &text)
{
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (pages.at(i).contains(text))
            return i;
    }
    return -1;
}

} // namespace pdftext
