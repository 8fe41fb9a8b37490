/*
 * Declares the send command: files named relative to the XML folder, an optional --party of 0, 1
 * or 2, and the login options.
 */
#pragma once

#include "CtlCommand.h"

// cmanctl send --user U --box B [--party 0|1|2] FILE...
class SendCommand : public CtlCommand
{
public:
    QStringList words() const override { return { QStringLiteral("send") }; }
    QString usage() const override
    {
        return QStringLiteral("send --user U --box B [--party 0|1|2] FILE...  "
                              "(relative names in the XML folder; password from CMAN_PASSWORD or a prompt)");
    }
    int run(const CtlContext &context, const QStringList &args) override;
};
