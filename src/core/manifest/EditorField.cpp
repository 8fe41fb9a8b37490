/*
 * Builds and searches field tables: each Field call sets one member of a held EditorField and
 * returns the builder, so calls chain, and the conversion operator copies the finished row into a
 * QList<EditorField>. FieldOf and StoredColumns then read such a table in its stored order.
 */
#include "manifest/EditorField.h"

// Linear search that returns the first field with the column; the pointer refers into fields and
// stays valid only while that list is neither changed nor destroyed.
const EditorField *FieldOf(const QList<EditorField> &fields, const QString &column)
{
    for (const EditorField &field : fields)
        if (field.column == column)
            return &field;
    return nullptr;
}

QStringList StoredColumns(const QList<EditorField> &fields)
{
    QStringList columns;
    for (const EditorField &field : fields) {
        if (!field.stored)
            continue;
        columns << field.column;
        // A list's index column follows its own column, so Message Function yields idmsgfn then
        // idmsgfnindex; a shown-only field drops both.
        if (!field.indexColumn.isEmpty())
            columns << field.indexColumn;
    }
    return columns;
}

Field::Field(const char *control, const char *column, const char *caption, int width)
{
    m_field.control = QString::fromLatin1(control);
    m_field.column = QString::fromLatin1(column);
    m_field.caption = QString::fromUtf8(caption);
    // The hint starts as the caption and is replaced only by a later hint() call.
    m_field.hint = m_field.caption;
    m_field.width = width;
}

Field &Field::at(const char *group, int line, int chars, int side)
{
    m_field.group = QString::fromUtf8(group);
    m_field.line = line;
    m_field.chars = chars;
    m_field.side = side;
    return *this;
}

Field &Field::hint(const char *text)
{
    m_field.hint = QString::fromUtf8(text);
    return *this;
}

Field &Field::kind(FieldKind kind)
{
    m_field.kind = kind;
    return *this;
}

Field &Field::required()
{
    m_field.required = true;
    return *this;
}

Field &Field::readOnly()
{
    m_field.readOnly = true;
    return *this;
}

Field &Field::upperCase()
{
    m_field.upperCase = true;
    return *this;
}

Field &Field::input(FieldInput input, const char *digitFormat)
{
    m_field.input = input;
    m_field.digitFormat = QString::fromLatin1(digitFormat);
    return *this;
}

Field &Field::lookup(FieldLookup lookup, const char *nameColumn)
{
    m_field.lookup = lookup;
    m_field.nameColumn = QString::fromLatin1(nameColumn);
    return *this;
}

Field &Field::list(
    const QStringList &items, const QStringList &values, int defaultIndex, ListLoad load, const char *indexColumn)
{
    // Sets the kind to List, so a kind() call made after list() overrides it.
    m_field.kind = FieldKind::List;
    m_field.items = items;
    m_field.values = values;
    m_field.defaultIndex = defaultIndex;
    m_field.listLoad = load;
    m_field.indexColumn = QString::fromLatin1(indexColumn);
    return *this;
}

Field &Field::byDefault(const QVariant &value)
{
    m_field.defaultValue = value;
    return *this;
}

Field &Field::today()
{
    m_field.today = true;
    return *this;
}

Field &Field::shownOnly()
{
    m_field.stored = false;
    return *this;
}

Field &Field::hidden()
{
    m_field.hidden = true;
    return *this;
}

Field &Field::copy(FieldCopy copy)
{
    m_field.copy = copy;
    return *this;
}
