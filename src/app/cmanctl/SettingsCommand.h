#pragma once

#include "CtlCommand.h"

// cmanctl settings get|set SECTION KEY [VALUE] [--encrypted] | settings rekey
// An encrypted set without VALUE reads it from standard input, or from the
// terminal without echo.
class SettingsCommand : public CtlCommand
{
public:
    QStringList words() const override { return { QStringLiteral("settings") }; }
    QString usage() const override
    {
        return QStringLiteral("settings get SECTION KEY [--encrypted] | settings set SECTION KEY VALUE [--encrypted] "
                              "| settings set SECTION KEY --encrypted (value from stdin or prompt) | settings rekey");
    }
    int run(const CtlContext &context, const QStringList &args) override;
};
