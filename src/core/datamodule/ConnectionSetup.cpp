/*
 * Connects one section. When that fails, or when only the settings are wanted, it asks for new
 * settings through a callback, checks that they can be stored and saves them to the settings file.
 * The callback keeps the loop free of any window. unstorableReason tests a value by actually
 * encrypting it, so what can be stored follows the cipher's own limits.
 */
#include "datamodule/ConnectionSetup.h"

#include "CoreError.h"
#include "datamodule/TDMD.h"
#include "settings/DBConnectSettings.h"
#include "settings/SettingsCipher.h"

namespace {

bool hasLineBreakOrNul(const QString &text)
{
    return text.contains(u'\r') || text.contains(u'\n') || text.contains(QChar(u'\0'));
}

} // namespace

ConnectionSetup::ConnectionSetup(TDMD &dmd, AskSettings askSettings)
    : m_dmd(dmd)
    , m_askSettings(std::move(askSettings))
{
}

QString ConnectionSetup::unstorableReason(const TDBConnectParam &param)
{
    const struct
    {
        const char *label;
        const QString &value;
    } encrypted[] = {
        { "server name", param.ServerName },
        { "user name", param.UserName },
        { "password", param.Password },
    };
    // Server, user and password are stored encrypted: a value passes only when it holds no line
    // break or NUL and EncryptText accepts it without throwing InputError.
    for (const auto &field : encrypted) {
        try {
            if (!hasLineBreakOrNul(field.value)) {
                EncryptText(field.value);
                continue;
            }
        } catch (const InputError &) {
            // The cipher's text may quote the value: replaced below.
        }
        // Only the field's label is named, never its value.
        return QStringLiteral("The %1 cannot be stored in the settings file: it takes at most 255 characters, "
                              "each up to U+00FF, and no line break.")
            .arg(QLatin1String(field.label));
    }
    // The database name is not run through the cipher here, so only line breaks and NUL are
    // refused.
    if (hasLineBreakOrNul(param.DBName))
        return QStringLiteral("The database name cannot be stored in the settings file: it cannot hold a line break.");
    return QString();
}

bool ConnectionSetup::OpenDBConnection(const QString &section, bool settingsOnly, bool endOnCancel)
{
    DbConnection *connection = m_dmd.connection(section);
    if (!connection)
        throw InputError(QStringLiteral("There is no database connection named \"%1\".").arg(section));
    TDBConnectParam param = m_dmd.connectParam(section);
    bool everConfirmed = false;
    bool endProgram = false;
    for (;;) {
        // With settingsOnly the connection attempt is skipped and the dialog opens at once.
        if (!settingsOnly && ConnectDB(section, connection, param))
            break;
        // The hosted account's password belongs to the site: never shown, never
        // copied into the section; an empty box keeps the section's own one.
        const bool hosted = m_dmd.F_RefCloud;
        TDBConnectParam asked = param;
        if (hosted)
            asked.Password.clear();
        const bool confirmed = m_askSettings(section, asked);
        if (!confirmed) {
            endProgram = endOnCancel;
            break;
        }
        everConfirmed = true;
        // On a hosted section, an empty password box keeps the password already in the file, read
        // back just before saving.
        if (hosted && asked.Password.isEmpty())
            asked.Password = ReadDBConnectParam(m_dmd.iniPath(), section).Password;
        // Checking between the dialog and the save means an unstorable value throws InputError
        // before anything is written.
        if (const QString reason = unstorableReason(asked); !reason.isEmpty())
            throw InputError(reason);
        SaveDBConnectParam(m_dmd.iniPath(), section, asked);
        if (settingsOnly)
            break;
        // The settings are read again through the data module, so the next attempt uses them as
        // they were stored.
        param = m_dmd.connectParam(section);
    }
    // Failing, confirming and then connecting gives true; connecting at the first try gives false;
    // cancelling with endOnCancel gives true.
    return endProgram || everConfirmed;
}
