/*
 * Declares the read-answer command, called as read-answer FILE with a single answer file path.
 */
#pragma once

#include "CtlCommand.h"

// cmanctl read-answer FILE
class ReadAnswerCommand : public CtlCommand
{
public:
    QStringList words() const override { return { QStringLiteral("read-answer") }; }
    QString usage() const override { return QStringLiteral("read-answer FILE"); }
    int run(const CtlContext &context, const QStringList &args) override;
};
