#pragma once

#include <QChar>
#include <QList>
#include <QString>
#include <optional>

// Colours of manifest status letters, as 0xRRGGBB.

// Background of a status cell in the lists: "A" red, "C" grey, "E" sky blue,
// "W" light yellow, anything else (also none) light grey.
quint32 GetDBGColor(QChar letter);

// Text colour of a status caption chosen by its first letter: "A" red, "C"
// grey, "E" sky blue, "W" orange; nullopt for anything else, which keeps the
// window's normal text colour. The caption is shown bold either way.
std::optional<quint32> SetStColor(QChar letter);

// The manifest status letters and what each means, for a legend of the
// colours of GetDBGColor.
struct StatusMeaning
{
    QChar letter;
    QString meaning;
};
const QList<StatusMeaning> &StatusLegend();
