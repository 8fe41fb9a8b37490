/*
 * Builds a GridColumnSpec from C strings, reading the field as Latin-1 and the title as UTF-8.
 */
#include "db/ColumnLayout.h"

GridColumnSpec Column(const char *field, const char *title, int width, char alignment)
{
    return { QString::fromLatin1(field), QString::fromUtf8(title), width, QChar::fromLatin1(alignment) };
}
