/*
 * Reads Site/MailCAFile from the ini file, trimmed; empty when unset.
 */
#include "exchange/MailEndpoint.h"

#include "settings/IniFile.h"

QString MailCaFile(const QString &iniPath)
{
    return IniFile(iniPath).value(QStringLiteral("Site"), QStringLiteral("MailCAFile"), QString()).trimmed();
}
