#pragma once

#include "CtlCommand.h"

struct AnswerFileOutcome;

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

    // The JSON line of a file handled: the file, its kind, the reference
    // number and status of its last answer, where it went.
    static QString describe(const AnswerFileOutcome &outcome);
};
