/*
 * Declares the "db check" subcommand, which takes no arguments and fails when any connection
 * fails.
 */
#pragma once

#include "CtlCommand.h"

// cmanctl db check
class DbCheckCommand : public CtlCommand
{
public:
    QStringList words() const override { return { QStringLiteral("db"), QStringLiteral("check") }; }
    QString usage() const override { return QStringLiteral("db check"); }
    int run(const CtlContext &context, const QStringList &args) override;
};
