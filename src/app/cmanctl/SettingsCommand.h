#pragma once

#include "CtlCommand.h"

// cmanctl settings get|set SECTION KEY [VALUE] [--encrypted]
class SettingsCommand : public CtlCommand
{
public:
    QStringList words() const override { return { QStringLiteral("settings") }; }
    QString usage() const override
    {
        return QStringLiteral("settings get SECTION KEY [--encrypted] | settings set SECTION KEY VALUE [--encrypted]");
    }
    int run(const CtlContext &context, const QStringList &args) override;
};
