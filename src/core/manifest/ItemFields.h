#pragma once

#include "manifest/EditorField.h"

// The fields of the item editor over cmandetail, in the order their controls
// are made: the required cargo fields, the four parties (each a page of its
// own), then the rest of the cargo.
const QList<EditorField> &ItemFields();

// The groups of the item fields: the cargo, and the party pages in order.
QString ItemCargoGroup();
const QStringList &ItemPartyGroups();
