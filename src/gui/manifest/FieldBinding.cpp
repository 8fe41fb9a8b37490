/*
 * Turns a table of EditorField entries into one control per field, keyed by column, and moves
 * values between those controls and stored columns. The constructor makes each control by kind and
 * shows the defaults. values() reads the stored fields back, show() writes a StoredRow into all of
 * them, and lines() lays out one group in a grid. Date boxes use 1 January 1900 as their minimum
 * and show it blank, so noDate stands for an empty date in both directions.
 */
#include "manifest/FieldBinding.h"

#include "Clock.h"
#include "db/StoredRow.h"
#include "input/InputRules.h"
#include "manifest/HeaderCheck.h"
#include "widgets/TVxRzButtonEdit.h"
#include "widgets/TVxRzComboBox.h"
#include "widgets/TVxRzDateTimeEdit.h"
#include "widgets/TVxRzMemo.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMap>
#include <QToolTip>

namespace {

const QString dateFormat = QStringLiteral("dd/MM/yyyy");
// Shown as an empty date box.
const QDate noDate(1900, 1, 1);

TVxRzMemo *makeMemo(int width)
{
    auto *box = new TVxRzMemo;
    if (width <= 0)
        return box;
    // Typed and pasted text alike stops at the column's width.
    QObject::connect(box, &QPlainTextEdit::textChanged, box, [box, width] {
        // For a width of 10, pasting 15 characters keeps the first 10.
        const QString text = box->toPlainText();
        if (text.size() <= width)
            return;
        // Blocking signals keeps setPlainText from re-entering this handler. The cursor then
        // returns to the end, and a note under the box tells of the cut.
        const QSignalBlocker blocker(box);
        box->setPlainText(text.left(width));
        box->moveCursor(QTextCursor::End);
        QToolTip::showText(box->mapToGlobal(QPoint(0, box->height())), CutToWidthNote(width), box);
    });
    return box;
}

void showNumber(TVxRzButtonEdit *box, FieldKind kind, const QVariant &value)
{
    // A null value empties the box. Real and Integer values go through the box's number setters;
    // other kinds are shown as plain text, and showDefaults sends Text fields here too.
    if (value.isNull())
        box->clear();
    else if (kind == FieldKind::Real)
        box->setRealValue(value.toDouble());
    else if (kind == FieldKind::Integer)
        box->setIntValue(value.toLongLong());
    else
        box->setText(value.toString());
}

} // namespace

FieldBinding::FieldBinding(const QList<EditorField> &fields)
    : m_fields(fields)
{
    // A column listed twice keeps only the later control in m_controls.
    for (const EditorField &field : m_fields)
        m_controls.insert(field.column, make(field));
    showDefaults();
}

QWidget *FieldBinding::make(const EditorField &field)
{
    const QColor required(Qt::red);
    QWidget *control = nullptr;
    // Each kind gets its own control type. Required fields are marked by a red frame, except
    // dates, which get no frame colour.
    switch (field.kind) {
    case FieldKind::Text:
    case FieldKind::Real:
    case FieldKind::Integer: {
        auto *box = new TVxRzButtonEdit;
        // Only a positive width limits the length.
        if (field.width > 0)
            box->setMaxLength(field.width);
        box->setReadOnly(field.readOnly);
        box->setUpperCase(field.upperCase);
        // The input rules are exclusive: each field takes at most one of them.
        if (field.input == FieldInput::CharNum)
            box->setCharNumOnly(true);
        else if (field.input == FieldInput::Integers)
            box->setIntegersOnly(true);
        else if (field.input == FieldInput::Real)
            box->setRealOnly(true);
        if (!field.digitFormat.isEmpty())
            box->setDigitFormat(field.digitFormat);
        if (field.required)
            box->setFrameHotColor(required);
        control = box;
        break;
    }
    case FieldKind::Memo: {
        auto *box = makeMemo(field.width);
        if (field.required)
            box->setFrameHotColor(required);
        control = box;
        break;
    }
    case FieldKind::List: {
        auto *box = new TVxRzComboBox;
        box->addItems(field.items);
        box->setValues(field.values);
        if (field.required)
            box->setFrameHotColor(required);
        control = box;
        break;
    }
    case FieldKind::Date: {
        auto *box = new TVxRzDateTimeEdit;
        // At the minimum date the special value text shows, so noDate appears as a blank box.
        box->setMinimumDate(noDate);
        box->setSpecialValueText(QStringLiteral(" "));
        control = box;
        break;
    }
    }
    control->setObjectName(field.control);
    control->setToolTip(field.hint);
    // Hidden fields are also disabled; lines() leaves them out, and hiddenFields() lists them.
    if (field.hidden) {
        control->setEnabled(false);
        control->hide();
    }
    return control;
}

TVxRzButtonEdit *FieldBinding::edit(const QString &column) const
{
    // This is null both for a missing column and for a control of another type; list and memo
    // behave the same.
    return qobject_cast<TVxRzButtonEdit *>(control(column));
}

TVxRzComboBox *FieldBinding::list(const QString &column) const
{
    return qobject_cast<TVxRzComboBox *>(control(column));
}

TVxRzMemo *FieldBinding::memo(const QString &column) const
{
    return qobject_cast<TVxRzMemo *>(control(column));
}

QVariantMap FieldBinding::values() const
{
    QVariantMap values;
    for (const EditorField &field : m_fields) {
        // Fields that are not stored are shown but never read back.
        if (!field.stored)
            continue;
        QWidget *control = m_controls.value(field.column);
        switch (field.kind) {
        case FieldKind::Text:
            // The casts rely on each kind's control being the type make built for it.
            values.insert(field.column, static_cast<TVxRzButtonEdit *>(control)->text());
            break;
        case FieldKind::Real:
            values.insert(field.column, static_cast<TVxRzButtonEdit *>(control)->realValue());
            break;
        case FieldKind::Integer:
            values.insert(field.column, static_cast<TVxRzButtonEdit *>(control)->intValue());
            break;
        case FieldKind::Memo:
            values.insert(field.column, static_cast<TVxRzMemo *>(control)->toPlainText());
            break;
        case FieldKind::List: {
            auto *box = static_cast<TVxRzComboBox *>(control);
            values.insert(field.column, box->currentText());
            if (!field.indexColumn.isEmpty())
                values.insert(field.indexColumn, box->currentIndex());
            break;
        }
        case FieldKind::Date: {
            const QDate date = static_cast<TVxRzDateTimeEdit *>(control)->date();
            // noDate gives an empty string; any other date is day/month/year, so 5 March 2001
            // gives "05/03/2001".
            values.insert(field.column, date == noDate ? QString() : date.toString(dateFormat));
            break;
        }
        }
    }
    return values;
}

void FieldBinding::show(const StoredRow &row) const
{
    for (const EditorField &field : m_fields) {
        QWidget *control = m_controls.value(field.column);
        const QVariant value = row.value(field.column);
        switch (field.kind) {
        case FieldKind::Text:
            static_cast<TVxRzButtonEdit *>(control)->setText(value.toString());
            break;
        case FieldKind::Real:
        case FieldKind::Integer:
            showNumber(static_cast<TVxRzButtonEdit *>(control), field.kind, value);
            break;
        case FieldKind::Memo:
            static_cast<TVxRzMemo *>(control)->setPlainText(value.toString());
            break;
        case FieldKind::List: {
            auto *box = static_cast<TVxRzComboBox *>(control);
            const QVariant index = row.value(field.indexColumn);
            // ByIndex takes the item from the index column alone, and a null index clears the
            // choice.
            if (field.listLoad == ListLoad::ByIndex) {
                box->setCurrentIndex(index.isNull() ? -1 : index.toInt());
                break;
            }
            // Otherwise the item is found by its text, with -1 when absent. ByTextThenIndex then
            // prefers the stored index whenever it lies within the list.
            box->setCurrentIndex(box->findText(value.toString()));
            if (field.listLoad == ListLoad::ByTextThenIndex && !index.isNull() && index.toInt() >= 0
                && index.toInt() < box->count())
                box->setCurrentIndex(index.toInt());
            break;
        }
        case FieldKind::Date: {
            // A text that is no date shows as today or as none.
            const auto date = ParseEnteredDate(value.toString());
            static_cast<TVxRzDateTimeEdit *>(control)->setDate(
                date ? *date : (field.today ? Clock::now().date() : noDate));
            break;
        }
        }
    }
}

void FieldBinding::showDefaults() const
{
    for (const EditorField &field : m_fields) {
        QWidget *control = m_controls.value(field.column);
        switch (field.kind) {
        case FieldKind::Text:
        case FieldKind::Real:
        case FieldKind::Integer:
            // A null default empties the box, like a null stored value in show.
            showNumber(static_cast<TVxRzButtonEdit *>(control), field.kind, field.defaultValue);
            break;
        case FieldKind::Memo:
            static_cast<TVxRzMemo *>(control)->clear();
            break;
        case FieldKind::List:
            static_cast<TVxRzComboBox *>(control)->setCurrentIndex(field.defaultIndex);
            break;
        case FieldKind::Date:
            static_cast<TVxRzDateTimeEdit *>(control)->setDate(field.today ? Clock::now().date() : noDate);
            break;
        }
    }
}

QGridLayout *FieldBinding::lines(const QString &group, int charWidth) const
{
    // The fields of each line, by side and line.
    QMap<std::pair<int, int>, QList<const EditorField *>> byLine;
    for (const EditorField &field : m_fields)
        if (field.group == group && !field.hidden)
            byLine[{ field.side, field.line }].append(&field);

    auto *grid = new QGridLayout;
    for (auto it = byLine.constBegin(); it != byLine.constEnd(); ++it) {
        const auto [side, line] = it.key();
        const QList<const EditorField *> &fields = it.value();
        auto *caption = new QLabel(fields.first()->caption);
        caption->setBuddy(m_controls.value(fields.first()->column));
        grid->addWidget(caption, line, side * 3);
        // The first field's width in characters decides the whole line.
        if (fields.first()->chars > 0) {
            auto *row = new QHBoxLayout;
            for (const EditorField *field : fields) {
                QWidget *w = m_controls.value(field->column);
                auto *box = qobject_cast<TVxRzButtonEdit *>(w);
                // Each control is charWidth × chars + 16 pixels wide, plus its buttons. Example:
                // 7-pixel characters and 10 chars with no buttons give 86.
                w->setFixedWidth(charWidth * field->chars + 16 + (box ? box->buttonsWidth() : 0));
                row->addWidget(w);
            }
            row->addStretch();
            grid->addLayout(row, line, side * 3 + 1);
            continue;
        }
        // Without a character width each field takes its own column, and a lone field spans both
        // control columns.
        for (int i = 0; i < fields.size(); ++i)
            grid->addWidget(
                m_controls.value(fields.at(i)->column), line, side * 3 + 1 + i, 1, fields.size() == 1 ? 2 : 1);
    }
    return grid;
}

QList<QWidget *> FieldBinding::hiddenFields() const
{
    QList<QWidget *> hidden;
    // Hidden fields come back in table order.
    for (const EditorField &field : m_fields)
        if (field.hidden)
            hidden << m_controls.value(field.column);
    return hidden;
}
