/*
 * Reads the exchange window's folders and switches from the ini file and writes the two folders
 * back. It also prepares the receive folder and names the quarantine folder.
 */
#include "exchange/ExchangeSettings.h"

#include "CoreError.h"
#include "db/PathSettings.h"
#include "documents/GenerationSettings.h"
#include "settings/IniFile.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString xmlSection = QStringLiteral("XML");
const QString receiveFolderKey = QStringLiteral("RCFolder");

} // namespace

ExchangeSettings ExchangeSettings::stored(const QString &iniPath, const QString &pathSettingsFile)
{
    const IniFile ini(iniPath);
    ExchangeSettings settings;
    settings.xmlFolder = GenerationSettings::stored(iniPath, pathSettingsFile).outputFolder;
    settings.receiveFolder
        = ResolveInputFolder(ini.value(xmlSection, receiveFolderKey, QStringLiteral("C:\\")), pathSettingsFile);
    // Missing keys take the defaults given here: 50 ticks, and mail checking left on.
    settings.pgsTime = ini.value(QStringLiteral("Sign"), QStringLiteral("PGSTime"), 50);
    settings.notCheckMail = ini.value(QStringLiteral("EBMAIL"), QStringLiteral("NotCheckMail"), false);
    return settings;
}

void ExchangeSettings::storeFolders(const QString &iniPath, const QString &xmlFolder, const QString &receiveFolder)
{
    IniFile ini(iniPath);
    ini.setValue(xmlSection, QStringLiteral("XMLFolder"), xmlFolder);
    ini.setValue(xmlSection, receiveFolderKey, receiveFolder);
    ini.save();
}

QString PrepareReceiveFolder(const QString &configured, const QString &programFolder)
{
    QString folder = configured;
    // A configured path that is empty or is not an existing folder falls back to RES; a
    // programFolder of C:/prog gives C:/prog/RES.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir(programFolder).filePath(QStringLiteral("RES"));
    const QDir dir(folder);
    // mkpath also makes the receive folder itself when it is missing, and a folder that already
    // exists is not an error.
    for (const QString &sub : { QStringLiteral("ERR"), QStringLiteral("BAK") })
        if (!dir.mkpath(sub))
            throw FileError(
                QStringLiteral("Cannot make the receive folder %1").arg(QDir::toNativeSeparators(dir.filePath(sub))));
    // Returns a cleaned absolute path with one trailing slash, such as C:/prog/RES/, so file names
    // can be appended directly.
    return QDir::cleanPath(dir.absolutePath()) + QLatin1Char('/');
}

QString QuarantineFolder(const QString &programFolder)
{
    return programFolder.isEmpty() ? QString() : QDir(programFolder).filePath(QStringLiteral("QUARANTINE"));
}
