/*
 * Declares the generate command: the word generate, and a usage text giving its options, where the
 * password comes from, and that a document with problems is refused unless --allow-problems is
 * given.
 */
#pragma once

#include "CtlCommand.h"

// cmanctl generate --user U --box B [--cancel] [--allow-problems] [--out DIR] REFNO...
class GenerateCommand : public CtlCommand
{
public:
    QStringList words() const override { return { QStringLiteral("generate") }; }
    QString usage() const override
    {
        return QStringLiteral("generate --user U --box B [--cancel] [--allow-problems] [--out DIR] REFNO...  "
                              "(password from CMAN_PASSWORD or a prompt; a document that would not pass "
                              "`cmanctl check` is refused unless --allow-problems)");
    }
    int run(const CtlContext &context, const QStringList &args) override;
};
