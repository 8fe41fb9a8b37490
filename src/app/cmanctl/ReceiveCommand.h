/*
 * Declares the receive command: --user and --box, with an optional receive folder. Its usage text
 * says the password comes from CMAN_PASSWORD or a prompt.
 */
#pragma once

#include "CtlCommand.h"

// cmanctl receive --user U --box B [--folder DIR]
class ReceiveCommand : public CtlCommand
{
public:
    QStringList words() const override { return { QStringLiteral("receive") }; }
    QString usage() const override
    {
        return QStringLiteral("receive --user U --box B [--folder DIR]  "
                              "(DIR: the receive folder; password from CMAN_PASSWORD or a prompt)");
    }
    int run(const CtlContext &context, const QStringList &args) override;
};
