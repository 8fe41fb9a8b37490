#pragma once

#include <QString>

// A freight forwarder, passed to and from the freight forwarder dialog.
struct TFreightParam
{
    QString FreightName;
    QString TaxID;
    QString Branch;
};
