#pragma once

#include "print/PrintVariant.h"

#include <QString>
#include <QStringList>

class QWidget;
class TDMD;

// Where a print finds its data: the data module's manifest database, program
// folder and cman.ini, and the mailbox of the logged-in user.
struct PrintInputs
{
    TDMD &dmd;
    QString BOX;
};

// The single print of the manifest refNo: its pages in the preview, or with
// design set the template in the designer with a live preview of the
// manifest. Errors are shown and nothing else is.
void ShowSinglePrint(
    QWidget *parent, const PrintInputs &inputs, const PrintVariant &variant, const QString &refNo, bool design);

// The group print: the pages of all manifests refNos, in their order, in one
// preview. No reference numbers show nothing.
void ShowGroupPrint(QWidget *parent, const PrintInputs &inputs, const PrintVariant &variant, const QStringList &refNos);
