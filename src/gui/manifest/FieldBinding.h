#pragma once

#include "manifest/EditorField.h"

#include <QHash>
#include <QList>
#include <QVariantMap>

class QGridLayout;
class QWidget;
class StoredRow;
class TVxRzButtonEdit;
class TVxRzComboBox;
class TVxRzMemo;

// The controls of an editor's field table and the way each value travels
// between its control and its column. The controls are made in table order,
// the order the required-field check visits them; the window lays them out
// with lines() and owns them from then on.
class FieldBinding
{
public:
    explicit FieldBinding(const QList<EditorField> &fields);

    const QList<EditorField> &fields() const { return m_fields; }
    // The control of a column; null for a column the table lacks.
    QWidget *control(const QString &column) const { return m_controls.value(column); }
    TVxRzButtonEdit *edit(const QString &column) const;
    TVxRzComboBox *list(const QString &column) const;
    TVxRzMemo *memo(const QString &column) const;

    // What the stored fields show, by column: texts as shown, numbers as
    // numbers, dates as day/month/year ("" for none), lists as their text and
    // their index column.
    QVariantMap values() const;
    // Shows the row's columns in the fields.
    void show(const StoredRow &row) const;
    // The values of a new record.
    void showDefaults() const;

    // The group's fields as labelled lines (the label is the caption of the
    // line's first field); fields with a width in characters keep it, beside
    // their buttons. Hidden fields are left out: hiddenFields() holds them.
    QGridLayout *lines(const QString &group, int charWidth) const;
    QList<QWidget *> hiddenFields() const;

private:
    QWidget *make(const EditorField &field);

    QList<EditorField> m_fields;
    QHash<QString, QWidget *> m_controls;
};
