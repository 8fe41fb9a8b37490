#pragma once

#include "CtlCommand.h"

// cmanctl process --user U --box B [--folder DIR]
class ProcessCommand : public CtlCommand
{
public:
    QStringList words() const override { return { QStringLiteral("process") }; }
    QString usage() const override
    {
        return QStringLiteral("process --user U --box B [--folder DIR]  "
                              "(DIR: the receive folder; password from CMAN_PASSWORD or a prompt)");
    }
    int run(const CtlContext &context, const QStringList &args) override;
};
