#pragma once

#include <QList>
#include <QString>

// One of the four print commands: its caption, the template it fills and the
// two vehicle-owner flags it passes.
struct PrintVariant
{
    QString caption;
    QString templateFile;
    bool VesselByFreight = false;
    bool VesselByConsignee = false;

    // "Print", then the three forms ศบ.1 (Transhipment, Freight, Consignee).
    static const QList<PrintVariant> &all();
};
