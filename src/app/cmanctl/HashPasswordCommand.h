#pragma once

#include "CtlCommand.h"

// cmanctl hash-password: prints the Argon2id hash of a password (from
// CMAN_PASSWORD or a prompt), e.g. for the Site keys MaintenanceHash1/2.
class HashPasswordCommand : public CtlCommand
{
public:
    QStringList words() const override { return { QStringLiteral("hash-password") }; }
    QString usage() const override
    {
        return QStringLiteral("hash-password  (password from CMAN_PASSWORD or a prompt)");
    }
    int run(const CtlContext &context, const QStringList &args) override;
};
