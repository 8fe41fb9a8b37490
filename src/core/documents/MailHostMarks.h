#pragma once

#include <QString>
#include <QStringList>

// Host-name fragments that select provider-specific mail behaviour, supplied
// by the deployment in section "Site" of cman.ini:
//   MailTlsHosts        comma-separated: implicit TLS
//   MailUnderscoreHosts comma-separated: the further underscore-subject marks
//   MailRenameHost      one fragment: tax number with ":" and renamed attachments
// A list matches when one of its non-empty fragments occurs in the text,
// without regard to case; an empty list never matches.
struct MailHostMarks
{
    QStringList tls;
    QStringList underscore; // after read(): the TLS marks followed by the further ones
    QString rename;

    // Missing keys leave the marks empty. Throws FileError when the file
    // exists but cannot be read.
    static MailHostMarks read(const QString &iniPath);

    bool matchesTls(const QString &text) const;
    // The TLS marks always count as underscore-subject marks too.
    bool matchesUnderscore(const QString &text) const;
    bool matchesRename(const QString &text) const;
};
