#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

// The header editor's checks that follow the required fields, over the
// texts of the header fields (keyed by their cmanhead column): the seal
// number of car type 1200, the province of a Thai car, a trailer's brand,
// province and country, the date the processing indicator needs, the bonded
// warehouse of a tax incentive and the type of a container. Answers the
// columns of the fields that failed, in the order they were checked (the
// window focuses each, so the last one keeps the focus); empty when all
// passed. A failed car or trailer check ends the checks before the dates.
QStringList HeaderCheckFailures(const QVariantMap &texts);

// A date as entered: "dd/mm/yyyy" (one-digit day and month too); nothing for
// any other text.
std::optional<QDate> ParseEnteredDate(const QString &text);
