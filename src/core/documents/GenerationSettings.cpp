#include "documents/GenerationSettings.h"

#include "db/PathSettings.h"
#include "settings/IniFile.h"

namespace {

const QString xmlSection = QStringLiteral("XML");
const QString xmlFolderKey = QStringLiteral("XMLFolder");

} // namespace

GenerationSettings GenerationSettings::stored(const QString &iniPath, const QString &pathSettingsFile)
{
    GenerationSettings settings;
    settings.iniPath = iniPath;
    settings.outputFolder = ResolveOutputFolder(storedFolder(iniPath), pathSettingsFile);
    settings.writeEnvelope = Ini_Get_Value(iniPath, QStringLiteral("AX_MESSAGE_PROXY"), QStringLiteral("JSON"), false);
    return settings;
}

QString GenerationSettings::storedFolder(const QString &iniPath)
{
    return Ini_Get_Value(iniPath, xmlSection, xmlFolderKey, QStringLiteral("C:\\"));
}

void GenerationSettings::storeFolder(const QString &iniPath, const QString &folder)
{
    Ini_Save_Value(iniPath, xmlSection, xmlFolderKey, folder);
}
