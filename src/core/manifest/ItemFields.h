#pragma once

#include "manifest/EditorField.h"
#include "masterdata/TADDParam.h"

#include <QVariantMap>

// The fields of the item editor over cmandetail, in the order their controls
// are made: the required cargo fields, the four parties (each a page of its
// own), then the rest of the cargo.
const QList<EditorField> &ItemFields();

// The group of the cargo fields.
QString ItemCargoGroup();

// A party page of the item editor: its group (the page's caption), the
// prefix of its columns ("idsp"), the party table of the master-data dialog,
// and whether its name, company name, postcode and country are required.
struct ItemParty
{
    QString group;
    QString column;
    QString table;
    bool required = false;
    bool applicant = false; // the transhipment applicant's page names its fields otherwise
};
// Shipper, consignee, notify party, transhipment applicant.
const QList<ItemParty> &ItemParties();

// The party in an item's values (columns column + "code", ...), and back.
TADDParam PartyOfItem(const QVariantMap &values, const QString &column);
QVariantMap ItemValuesOfParty(const TADDParam &party, const QString &column);
