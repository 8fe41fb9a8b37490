#pragma once

#include "settings/TDBConnectParam.h"

#include <QString>
#include <functional>

class TDMD;

// Opening one section's connection, with the settings dialog when it cannot
// be opened (the main window's OpenDBConnection). The dialog stays behind
// askSettings so that the loop runs without a window.
class ConnectionSetup
{
public:
    // Shows the settings of a section for editing; true when the user confirmed
    // (param then holds the edited values), false when he cancelled.
    using AskSettings = std::function<bool(const QString &section, TDBConnectParam &param)>;

    ConnectionSetup(TDMD &dmd, AskSettings askSettings);

    // Reads the section's settings (hosted reference rule applied, F_RefCloud
    // set), then tries to connect and asks for settings until they connect or
    // the user cancels; confirmed settings are saved to cman.ini. settingsOnly
    // skips the connection and asks once. Returns true when the program must
    // end: settings were confirmed (they take effect at the next start), or
    // the dialog was cancelled with endOnCancel. Throws InputError, naming the
    // field but never its value, when confirmed settings cannot be stored, and
    // FileError when cman.ini cannot be read or written.
    bool OpenDBConnection(const QString &section, bool settingsOnly, bool endOnCancel);

    // Why param cannot be stored in cman.ini (names the field, never its
    // value); empty when it can.
    static QString unstorableReason(const TDBConnectParam &param);

private:
    TDMD &m_dmd;
    AskSettings m_askSettings;
};
