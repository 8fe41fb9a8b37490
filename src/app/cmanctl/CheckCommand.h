#pragma once

#include "CtlCommand.h"

// cmanctl check [--max-bytes N] FILE...
class CheckCommand : public CtlCommand
{
public:
    QStringList words() const override { return { QStringLiteral("check") }; }
    QString usage() const override { return QStringLiteral("check [--max-bytes N] FILE..."); }
    // One line per problem, then a summary; 1 when any file has a problem.
    int run(const CtlContext &context, const QStringList &args) override;
};
