/*
 * Builds QVariantMaps of column name to value for one manifest header and one manifest item,
 * filled so that the document built from them passes the document check. A test starts from
 * header(refno, box) or item(refno, item) and passes the result through with() to add or replace
 * only the columns it is about. Both builders put refno in idrefno, so a header and its items
 * built with the same refno belong together.
 */
#pragma once

// The columns of a manifest header and item that make a document pass the
// document check, for tests that generate: each test adds or overrides the
// columns it is about.

#include <QString>
#include <QVariantMap>

namespace soundmanifest {

// Only idrefno and idbox come from the arguments; every other column is a fixed value, so two
// headers built with different arguments differ in those two columns alone.
inline QVariantMap header(const QString &refno, const QString &box)
{
    return {
        { QStringLiteral("idrefno"), refno },
        { QStringLiteral("idbox"), box },
        { QStringLiteral("idmsgfn"), QStringLiteral("9-Original") },
        { QStringLiteral("idmodetrans"), QStringLiteral("3-ทางรถยนต์, คนเดินทางบก") },
        { QStringLiteral("idprocessind"), QStringLiteral("23-Import") },
        { QStringLiteral("idcararrivaldate"), QStringLiteral("03/03/2026") },
        { QStringLiteral("idreceivedcontrol"), QStringLiteral("A0011680000123") },
        { QStringLiteral("idmbl"), QStringLiteral("MBL-1") },
        { QStringLiteral("idfreighttaxid"), QStringLiteral("0105560000071") },
        { QStringLiteral("idfreightbranch"), QStringLiteral("000000") },
        { QStringLiteral("idcarlicense"), QStringLiteral("70-1234") },
        { QStringLiteral("idcartype"), QStringLiteral("1100") },
        { QStringLiteral("idcarcountry"), QStringLiteral("LA") },
        { QStringLiteral("idcarbrandname"), QStringLiteral("HINO") },
        { QStringLiteral("idportloading"), QStringLiteral("LAVTE") },
        { QStringLiteral("idportdischarge"), QStringLiteral("THNKI") },
        { QStringLiteral("idshednumber"), QStringLiteral("3102") },
    };
}

// idhbl is derived from the item number: item "1" gives "HBL-1", so each item gets its own house
// bill. idpackage and idgross hold an int and a double, not strings.
inline QVariantMap item(const QString &refno, const QString &item)
{
    return {
        { QStringLiteral("idrefno"), refno },
        { QStringLiteral("iditem"), item },
        { QStringLiteral("idhbl"), QStringLiteral("HBL-") + item },
        { QStringLiteral("idspname"), QStringLiteral("Mekong Agro") },
        { QStringLiteral("idspcp"), QStringLiteral("Mekong Agro Co., Ltd.") },
        { QStringLiteral("idsppostcode"), QStringLiteral("01000") },
        { QStringLiteral("idspcountry"), QStringLiteral("LA") },
        { QStringLiteral("idcnname"), QStringLiteral("สาธิตอาหาร") },
        { QStringLiteral("idcncp"), QStringLiteral("บริษัท สาธิตอาหาร จำกัด") },
        { QStringLiteral("idcnpostcode"), QStringLiteral("43000") },
        { QStringLiteral("idcncountry"), QStringLiteral("TH") },
        { QStringLiteral("idpackage"), 20 },
        { QStringLiteral("idpackageunit"), QStringLiteral("CT") },
        { QStringLiteral("idgross"), 1000.5 },
        { QStringLiteral("idgrossunit"), QStringLiteral("KGM") },
        { QStringLiteral("idshippingmark"), QStringLiteral("N/M") },
        { QStringLiteral("iddscgoods"), QStringLiteral("ข้าวสาร") },
        { QStringLiteral("idcargotype"), QStringLiteral("1-General") },
        { QStringLiteral("idcargomove"), QStringLiteral("4-Over side") },
    };
}

// values over base.
inline QVariantMap with(QVariantMap base, const QVariantMap &values)
{
    // insert replaces a key already in base, so values wins; keys absent from base are added.
    // Example: with(item("R", "1"), {{"idpackage", 0}}) keeps every column and sets idpackage to
    // 0. An empty values gives base back unchanged, and the caller's map is untouched because base
    // is taken by value.
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        base.insert(it.key(), it.value());
    return base;
}

} // namespace soundmanifest
