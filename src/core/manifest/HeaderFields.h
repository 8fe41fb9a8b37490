#pragma once

#include "manifest/EditorField.h"

// The fields of the header editor over cmanhead, in the order their controls
// are made. Text the column cannot hold is refused by the server
// (Sql::failure names the column).
const QList<EditorField> &HeaderFields();
