/*
 * Reads and writes the generation settings kept in cman.ini: the output folder under XML/XMLFolder
 * and the envelope switch AX_MESSAGE_PROXY/JSON. stored() passes the stored folder through
 * ResolveOutputFolder with the path settings file.
 */
#include "documents/GenerationSettings.h"

#include "db/PathSettings.h"
#include "settings/IniFile.h"

namespace {

const QString xmlSection = QStringLiteral("XML");
const QString xmlFolderKey = QStringLiteral("XMLFolder");

QString folderOf(const IniFile &ini)
{
    // A missing key gives "C:\".
    return ini.value(xmlSection, xmlFolderKey, QStringLiteral("C:\\"));
}

} // namespace

GenerationSettings GenerationSettings::stored(const QString &iniPath, const QString &pathSettingsFile)
{
    const IniFile ini(iniPath);
    GenerationSettings settings;
    settings.iniPath = iniPath;
    settings.outputFolder = ResolveOutputFolder(folderOf(ini), pathSettingsFile);
    // A missing key leaves the envelope off.
    settings.writeEnvelope = ini.value(QStringLiteral("AX_MESSAGE_PROXY"), QStringLiteral("JSON"), false);
    return settings;
}

QString GenerationSettings::storedFolder(const QString &iniPath)
{
    return folderOf(IniFile(iniPath));
}

void GenerationSettings::storeFolder(const QString &iniPath, const QString &folder)
{
    Ini_Save_Value(iniPath, xmlSection, xmlFolderKey, folder);
}
