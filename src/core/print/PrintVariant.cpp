/*
 * Builds the four print variants once, on the first call, and returns that same list each time;
 * the three forms share cmansbo.html and differ only in their flags, both clear for Transhipment.
 */
#include "PrintVariant.h"

const QList<PrintVariant> &PrintVariant::all()
{
    static const QList<PrintVariant> variants = {
        { QStringLiteral("Print"), QStringLiteral("cman.html"), false, false },
        { QStringLiteral("Print ศบ.1 (เจ้าของพาหนะ Transhipment)"), QStringLiteral("cmansbo.html"), false, false },
        { QStringLiteral("Print ศบ.1 (เจ้าของพาหนะ Freight)"), QStringLiteral("cmansbo.html"), true, false },
        { QStringLiteral("Print ศบ.1 (เจ้าของพาหนะ Consignee)"), QStringLiteral("cmansbo.html"), false, true },
    };
    return variants;
}
