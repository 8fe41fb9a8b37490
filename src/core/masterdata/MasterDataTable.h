#pragma once

#include <QString>
#include <QStringList>

// One table kept by a master-data dialog: where it lives, its key and the
// columns a save writes, in the order the statement builder takes them.
struct MasterDataTable
{
    enum Database { Manifest, Reference };

    Database database = Manifest;
    QString table;
    QString key;
    QStringList columns;

    // The builder's key list ("idcode|=|").
    QString keyList() const;
    // The builder's field list ("idcode;idname;...").
    QString fieldList() const;

    // kind: "shipper", "consignee", "notifyparty" or "transhipmentapplicant";
    // any other kind throws InputError.
    static MasterDataTable party(const QString &kind);
    // Car (and trailer) mode: carinfo by licence; driver mode: driverinfo by name.
    static MasterDataTable carDriver(bool carMode);
    static MasterDataTable freight();
    // Area mode: refars; port mode: refipc.
    static MasterDataTable port(bool areaMode);
};
