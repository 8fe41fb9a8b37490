#pragma once

#include "db/ColumnLayout.h"

#include "lookups/FindPageStatement.h"
#include "settings/TDBConnectParam.h"

#include <QDialog>
#include <QRect>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QString>
#include <memory>

class DataGrid;
class FindListLoader;
class QLineEdit;
class ResultTable;

// The find dialog: one list under the field that asked, a search bar above
// it, sorting by a click on a column title. A double-click on a row (or Enter)
// chooses it; Esc closes without a choice.
//
// A list given as a statement (setQuery) opens with its first page and reads
// the whole list meanwhile on a worker thread; when it is in, it replaces the
// page, keeping the row the user moved to (or the starting row when the user
// did not move).
class TfrmFind : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(bool Saved READ saved)
    Q_PROPERTY(QRect Position READ position)
    Q_PROPERTY(QString KeyFields READ keyFields)
    Q_PROPERTY(QString KeyValues READ keyValues)
    Q_PROPERTY(QString TableName READ tableName)

public:
    struct Inputs
    {
        QString TableName; // the window title
        QRect Position; // screen rectangle of the field that asked; the dialog opens under it
        QList<GridColumnSpec> FieldsList; // the grid's columns
        QString KeyFields; // column and value of the row to start on (compared without regard to case)
        QString KeyValues;
    };

    explicit TfrmFind(const Inputs &inputs, QWidget *parent = nullptr);
    ~TfrmFind() override;

    // A row was chosen.
    bool saved() const { return m_saved; }
    QRect position() const { return m_inputs.Position; }
    QString keyFields() const { return m_inputs.KeyFields; }
    QString keyValues() const { return m_inputs.KeyValues; }
    QString tableName() const { return m_inputs.TableName; }

    // Lists rows the caller has read; the dialog does not own them.
    void setTable(ResultTable *table);
    // Lists a statement: reads the first page at once on db (throws
    // DatabaseError) and starts reading the whole list over a connection of
    // its own opened with param.
    void setQuery(const QSqlDatabase &db, const TDBConnectParam &param, const FindQuery &query);
    // The whole list is shown (always for setTable).
    bool isComplete() const;
    // The rows shown now.
    ResultTable *table() const { return m_table; }

    // The chosen row's columns; empty until a row is chosen.
    QSqlRecord chosenRecord() const { return m_chosen; }

private:
    QLineEdit *edSearch;
    DataGrid *DBG;

public:
signals:
    // The whole list replaced the first page.
    void listCompleted();

public:
    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layOutColumns();
    QString firstField() const;
    void showRows(ResultTable *table);
    void place();
    void reportFailure();
    void goToStartRow();
    void setRow(int sourceRow);
    void search(const QString &text);
    void choose(int sourceRow);
    void listLoaded();
    void listFailed(const QString &message);

    const Inputs m_inputs;
    bool m_saved = false;
    QSqlRecord m_chosen;

    ResultTable *m_table = nullptr;
    std::unique_ptr<ResultTable> m_ownTable;
    FindListLoader *m_loader = nullptr;
    bool m_settingRow = false;
    bool m_userMoved = false;
    bool m_movedBySearch = false;
    bool m_started = false;
    QString m_failure;
};
