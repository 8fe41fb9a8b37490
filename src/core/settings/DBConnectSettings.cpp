/*
 * Reads and writes one section of database connection settings through IniFile. ReadDBConnectParam
 * reads every value as stored, then tries to decrypt the server name, user name and password on a
 * copy; only when every decryption succeeds does the copy replace the stored values.
 * isEncryptedName decides from the stored and decrypted server name whether server and user are
 * encrypted at all. SaveDBConnectParam always writes the three names encrypted.
 */
#include "settings/DBConnectSettings.h"

#include "CoreError.h"
#include "settings/IniFile.h"
#include "settings/SettingsCipher.h"

#include <QStringList>

namespace {

// A stored server name is encrypted when it has the authenticated form, or is
// exactly what the older cipher makes of a printable name. Plain names
// ("localhost", "192.168.1.10", "mysqlserver01") never are, and short
// encrypted names ("db") are recognised too.
bool isEncryptedName(const QString &stored, const QString &decrypted)
{
    // The authenticated form is recognised from the stored text alone, whatever it decrypts to.
    if (IsSealedText(stored))
        return true;
    // With an empty decryption there is nothing to check, so the stored name is taken as plain.
    if (decrypted.isEmpty())
        return false;
    // Any character outside printable ASCII (0x20 to 0x7e) means the decryption is not a real
    // name, so the stored text was plain.
    for (const QChar c : decrypted) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    }
    // The stored text counts as encrypted only if decoding it with DecodeSixBit and encoding the
    // result again gives back exactly the stored text.
    return EncodeSixBit(DecodeSixBit(stored)) == stored;
}

} // namespace

bool ReadTlsSwitch(const IniFile &ini, const QString &section, const QString &key)
{
    // Lower-casing makes "OFF", "False" and "No" match the list below; a missing key reads as an
    // empty string, which is in the list.
    const QString value = ini.value(section, key, QString()).toLower();
    static const QStringList off
        = { QString(), QStringLiteral("0"), QStringLiteral("false"), QStringLiteral("no"), QStringLiteral("off") };
    return !off.contains(value);
}

TDBConnectParam ReadDBConnectParam(const QString &iniPath, const QString &section)
{
    const IniFile ini(iniPath);
    TDBConnectParam param;
    param.ServerName = ini.value(section, QStringLiteral("ServerName"), QStringLiteral("localhost"));
    // A port that is not a whole number falls back to 3306.
    param.Port = ini.value(section, QStringLiteral("Port"), 3306);
    param.UserName = ini.value(section, QStringLiteral("UserName"), QStringLiteral("root"));
    param.Password = ini.value(section, QStringLiteral("Password"), QString());
    param.DBName = ini.value(section, QStringLiteral("DBName"), section);
    param.TLS = ReadTlsSwitch(ini, section, QStringLiteral("TLS"));
    param.TLSCAFile = ini.value(section, QStringLiteral("TLSCAFile"), QString());

    // Decryption works on a copy so that an InputError leaves param exactly as it was read above.
    try {
        TDBConnectParam decrypted = param;
        // Decrypted with the same "localhost" default as the plain read.
        const QString serverName = ini.value(section, QStringLiteral("ServerName"), QStringLiteral("localhost"), true);
        // Server and user are decrypted together, and only when the server name passes
        // isEncryptedName; otherwise both keep their plain values.
        if (isEncryptedName(param.ServerName, serverName)) {
            decrypted.ServerName = serverName;
            decrypted.UserName = ini.value(section, QStringLiteral("UserName"), QStringLiteral("root"), true);
        }
        // The password is decrypted whatever the server name looks like.
        decrypted.Password = ini.value(section, QStringLiteral("Password"), QString(), true);
        // Reached only when every decryption above succeeded.
        param = decrypted;
    } catch (const InputError &) {
        // Older values that cannot be decrypted are used as stored; a damaged
        // authenticated value is an error.
        if (IsSealedText(param.ServerName) || IsSealedText(param.UserName) || IsSealedText(param.Password))
            throw;
    }
    return param;
}

void SaveDBConnectParam(const QString &iniPath, const QString &section, const TDBConnectParam &param)
{
    IniFile ini(iniPath);
    // The true flags encrypt server, user and password; the TLS keys are not set, so save() never
    // touches them.
    ini.setValue(section, QStringLiteral("ServerName"), param.ServerName, true);
    ini.setValue(section, QStringLiteral("Port"), param.Port);
    ini.setValue(section, QStringLiteral("UserName"), param.UserName, true);
    ini.setValue(section, QStringLiteral("Password"), param.Password, true);
    ini.setValue(section, QStringLiteral("DBName"), param.DBName);
    ini.save();
}
