#pragma once

#include "CtlCommand.h"

// cmanctl print --user U --box B --template cman|cmansbo [--vessel-by freight|consignee] [--pdf FILE] [--save FILE]
// REFNO...
class PrintCommand : public CtlCommand
{
public:
    QStringList words() const override { return { QStringLiteral("print") }; }
    QString usage() const override
    {
        return QStringLiteral("print --user U --box B --template cman|cmansbo [--vessel-by freight|consignee] "
                              "[--pdf FILE] [--save FILE] REFNO...  (the manifests in the order given, into one PDF "
                              "and/or a prepared report that the preview opens again)");
    }
    int run(const CtlContext &context, const QStringList &args) override;
};
