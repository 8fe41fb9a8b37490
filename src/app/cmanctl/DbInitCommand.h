/*
 * Declares the "db init" subcommand; its only flag, --demo, also loads demo data after the
 * databases are created.
 */
#pragma once

#include "CtlCommand.h"

// cmanctl db init [--demo]
class DbInitCommand : public CtlCommand
{
public:
    QStringList words() const override { return { QStringLiteral("db"), QStringLiteral("init") }; }
    QString usage() const override { return QStringLiteral("db init [--demo]"); }
    int run(const CtlContext &context, const QStringList &args) override;
};
