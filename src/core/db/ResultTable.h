#pragma once

#include <QAbstractTableModel>
#include <QMetaType>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <vector>

// The whole result of one select, held compactly in memory: each row is one
// run of bytes (a length mark per column, then the UTF-8 values; a value that
// repeats down a column is held once), turned into QString only when a cell
// is asked for. Rows keep the server's order; views sort through a proxy
// (SortRole and compare() order numeric columns by value).
class ResultTable : public QAbstractTableModel
{
    Q_OBJECT

public:
    // data() role answering a double for numeric columns and the text otherwise.
    static constexpr int SortRole = Qt::UserRole + 1;

    explicit ResultTable(QObject *parent = nullptr);
    ~ResultTable() override;

    // Runs the select (parameters bound by name, ":name") and replaces the
    // contents with its rows. Throws DatabaseError; the table is then empty.
    void load(const QSqlDatabase &db, const QString &sql, const QVariantMap &params = {});
    // No rows and no columns.
    void clear();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // Horizontal: the column name; vertical: the row number from 1.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    QString columnName(int column) const;
    // Index of the column, compared without regard to case; -1 when there is none.
    int columnIndex(const QString &name) const;
    QMetaType columnType(int column) const;
    bool isNumeric(int column) const;

    // Cells outside the table read as NULL.
    bool isNull(int row, int column) const;
    QString text(int row, int column) const;
    // Text of the named column; throws InputError for a column the result lacks.
    QString text(int row, const QString &column) const;
    // The first row whose column equals value without regard to case; -1 when
    // there is none or column or value is empty. Throws InputError for a
    // column the result lacks.
    int locate(const QString &column, const QString &value) const;

    // Order of two rows by one column: NULL first, numeric columns by value,
    // text by code point with ASCII letters folded, then exactly. <0, 0, >0.
    int compare(int rowA, int rowB, int column) const;

    // Bytes held for the rows (values, marks and row index).
    qint64 memoryBytes() const;

private:
    struct Field
    {
        const char *data = nullptr;
        qsizetype size = 0;
        bool null = true;
    };
    class Builder;

    // The compared value of one row in one column.
    struct SortKey
    {
        union {
            const char *text = nullptr;
            double number;
        };
        quint32 size = 0;
        bool null = true;
    };

    bool contains(int row, int column) const;
    Field field(int row, int column) const;
    void prepareSortKeys(int column) const;
    static double toNumber(const Field &field);

    QStringList m_names;
    std::vector<QMetaType> m_types;
    std::vector<bool> m_numeric;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::vector<const char *> m_rows;
    qint64 m_blockBytes = 0;
    mutable std::vector<SortKey> m_keys;
    mutable int m_keyColumn = -1;
};
