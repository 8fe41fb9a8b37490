/*
 * An account field keeps its own text; only an empty field takes the other account's text.
 */
#include "exchange/EDIUserSettings.h"

QString AccountTextOnEntry(const QString &field, const QString &otherAccountField)
{
    return field.isEmpty() ? otherAccountField : field;
}
