#pragma once

#include "CtlCommand.h"

// cmanctl sign --user U --box B [--folder DIR] FILE...
class SignCommand : public CtlCommand
{
public:
    QStringList words() const override { return { QStringLiteral("sign") }; }
    QString usage() const override
    {
        return QStringLiteral("sign --user U --box B [--folder DIR] FILE...  "
                              "(password from CMAN_PASSWORD or a prompt; signer PIN from CMAN_SIGN_PIN or cman.ini)");
    }
    // One line per file, then a summary; 1 when any file was not signed.
    int run(const CtlContext &context, const QStringList &args) override;
};
