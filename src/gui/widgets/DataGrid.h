#pragma once

#include "db/ColumnLayout.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTableView>

class GridProxyModel;
class QLabel;
class QSortFilterProxyModel;

// A read-only list of rows: whole rows selected, the selection visible also
// without focus, resizable columns with centred titles, and a click on a
// title sorting the rows locally. The model (a ResultTable or any other) is
// shown through a sort proxy; rows are named by their source row.
//
// A column layout (SetGridColumns) shows only the named fields, in its order,
// with its titles, widths and alignments; it is applied again whenever the
// model is reset. A field the model lacks is reported in a red line over the
// grid (layoutError()).
class DataGrid : public QTableView
{
    Q_OBJECT

public:
    explicit DataGrid(QWidget *parent = nullptr);
    ~DataGrid() override;

    void setSourceModel(QAbstractItemModel *model);
    QAbstractItemModel *sourceModel() const;
    QSortFilterProxyModel *proxyModel() const;

    void setColumnLayout(const QList<GridColumnSpec> &columns);
    QList<GridColumnSpec> columnLayout() const { return m_layout; }
    // Why the layout could not be applied as given; empty when it could.
    QString layoutError() const { return m_layoutError; }
    // Shows the error as the layout would (for a layout that cannot be read).
    void setLayoutError(const QString &error);
    // Paints the cells of a field (named as in the layout) with delegate; the
    // grid does not own it.
    void setFieldDelegate(const QString &field, QAbstractItemDelegate *delegate);
    // A layout width on screen: layouts give widths for a small face whose
    // digits are 6 pixels wide; a larger font widens the columns alike.
    int layoutWidth(int width) const;
    // Source column of a field, compared without regard to case; -1 when the model lacks it.
    int sourceColumn(const QString &field) const;

    // Sorts by the column shown first, ascending.
    void sortByFirstColumn();

    // Source row of the current row; -1 without one.
    int currentRow() const;
    // Makes a source row current, selected and visible; -1 clears the current row.
    void setCurrentRow(int sourceRow);
    // Source row shown at a visual row, -1 outside.
    int sourceRowAt(int visualRow) const;

signals:
    // A row was double-clicked (never while the grid is empty).
    void rowDoubleClicked(int sourceRow);
    // The current row moved (by the user, a sort keeps it); -1 for none.
    void currentRowChanged(int sourceRow);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyLayout();
    void placeErrorLine();

    GridProxyModel *m_proxy;
    QList<GridColumnSpec> m_layout;
    QHash<QString, QPointer<QAbstractItemDelegate>> m_fieldDelegates;
    QList<int> m_delegateColumns;
    QString m_layoutError;
    QLabel *m_errorLine;
};
