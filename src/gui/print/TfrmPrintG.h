#pragma once

#include "db/RecordSelection.h"
#include "db/ResultTable.h"
#include "print/PrintVariant.h"

#include <QDialog>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>

class DataGrid;
class QListWidget;
class QPushButton;
class QVBoxLayout;

// The record selection dialog: the records of one table in a sortable grid
// on the left, the keys chosen from them in a list on the right. A chosen
// record leaves the grid; removing its key brings it back. The four print
// buttons hand the chosen keys to the opener and close the dialog.
class TfrmPrintG : public QDialog
{
    Q_OBJECT

public:
    // What a print button asks of the opener: print variant for keys (in the
    // order chosen; possibly none).
    using PrintCommand = std::function<void(const PrintVariant &variant, const QStringList &keys)>;

    // What the opener gives the window.
    struct Inputs
    {
        QSqlDatabase UniCNT; // the connection the records are read on
        // What is listed. Every refill reads all rows of its statement: over a
        // large table name only the key and the grid's columns.
        SelectionSource source;
        PrintCommand print; // run by the print buttons; may be empty where they are hidden
    };

private:
    // Before the widgets: the inputs are checked before any of them is made.
    const Inputs m_inputs;
    RecordSelection m_selection;

public:
    // Throws InputError when the statement, key column or columns are missing.
    explicit TfrmPrintG(Inputs inputs, QWidget *parent = nullptr);
    ~TfrmPrintG() override;

    const Inputs &inputs() const { return m_inputs; }
    // The chosen keys, in the order chosen.
    QStringList chosen() const { return m_selection.keys(); }

protected:
    DataGrid *DBG;
    QListWidget *ListBox;
    QPushButton *bADD;
    QPushButton *bPrint;
    QPushButton *bPrintSBO;
    QPushButton *bPrintSBO_F;
    QPushButton *bPrintSBO_C;

public:
    // Fills the grid with the records not chosen.
    void BuildList();
    // Chooses the selected rows of the grid, or its current row without a selection.
    void addChosen();
    // Gives up the keys selected in the list.
    void removeSelected();

protected:
    // For a derived window with commands of its own.
    void setPrintButtonsVisible(bool visible);
    // Puts button below the print buttons.
    void addCommandButton(QPushButton *button);

    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void print(const PrintVariant &variant);
    void showChosen();

    ResultTable m_list;
    QList<QPushButton *> m_printButtons;
    QVBoxLayout *m_commands;
    bool m_FirstCNT = true;
    int m_returnRow = 0; // visual row of the grid to stand on after a refill
};
