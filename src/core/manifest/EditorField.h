#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// How a field's control shows its value and how the value travels to and
// from its column.
enum class FieldKind { Text, Real, Integer, Memo, List, Date };

// The keys a text field takes.
enum class FieldInput { Any, CharNum, Integers, Real };

// The find, the master-data dialog and the name a field offers; each editor
// wires every kind once.
enum class FieldLookup {
    None,
    Country,
    Province,
    CarType,
    Port, // also opens the port dialog
    Area, // also opens the area dialog
    ContainerCode,
    Freight,
    Car,
    Driver,
    Trailer1,
    Trailer2,
    Unit,
    Package,
    Currency,
    Party, // the party's code: find and address dialog
};

// How a list is set from a stored row.
enum class ListLoad {
    ByText, // the entry with the stored text
    ByIndex, // the entry at the stored index (none when it is null)
    ByTextThenIndex, // the text, then the stored index when it names an entry
};

// What copying a manifest or an item does with the column.
enum class FieldCopy { Same, Cleared, NotCopied };

// One field of an editor: its column, its control and where the control sits.
// An editor's table lists its fields in the order their controls are made,
// which is the order the required-field check visits them.
struct EditorField
{
    QString column;
    QString control; // the control's object name
    QString caption; // the label of its line
    QString hint; // the tool tip, named by the required-field check
    FieldKind kind = FieldKind::Text;
    int width = 0; // the most characters the column holds; 0 leaves the control uncut
    bool required = false;
    bool readOnly = false;
    bool upperCase = false;
    FieldInput input = FieldInput::Any;
    QString digitFormat;
    FieldLookup lookup = FieldLookup::None;
    QString nameColumn; // the column the lookup fills with the code's name
    QStringList items; // a list's entries and the values they stand for
    QStringList values;
    ListLoad listLoad = ListLoad::ByText;
    QString indexColumn; // a list that also stores its entry's index
    int defaultIndex = -1; // a list's entry for a new record
    QVariant defaultValue; // a text or number field's value for a new record
    bool today = false; // a date that shows today when empty or unreadable
    bool stored = true; // written by the editor's save; false: only shown
    bool hidden = false;
    FieldCopy copy = FieldCopy::Same;
    // Where the control sits: a group of lines, the line (its label is the
    // caption of the line's first field), the column of lines, and the width
    // in average characters (0: as the layout gives).
    QString group;
    int line = 0;
    int side = 0;
    int chars = 0;
};

// Builds the rows of a field table: Field("tbMBL", "idmbl", "Master Bill of
// Lading", 35).at("Manifest", 7, 30).required().
class Field
{
public:
    Field(const char *control, const char *column, const char *caption, int width = 0);
    Field &at(const char *group, int line, int chars = 0, int side = 0);
    Field &hint(const char *text);
    Field &kind(FieldKind kind);
    Field &required();
    Field &readOnly();
    Field &upperCase();
    Field &input(FieldInput input, const char *digitFormat = "");
    Field &lookup(FieldLookup lookup, const char *nameColumn = "");
    Field &list(const QStringList &items, const QStringList &values, int defaultIndex, ListLoad load = ListLoad::ByText,
        const char *indexColumn = "");
    Field &byDefault(const QVariant &value);
    Field &today();
    Field &shownOnly();
    Field &hidden();
    Field &copy(FieldCopy copy);
    operator EditorField() const { return m_field; }

private:
    EditorField m_field;
};

// The field of a column in fields; null when there is none.
const EditorField *FieldOf(const QList<EditorField> &fields, const QString &column);
// The columns the editor writes: stored fields and their lists' index columns, in table order.
QStringList StoredColumns(const QList<EditorField> &fields);
