/*
 * Loads a whole select into packed rows and serves them to item views as a table model. load()
 * reads the rows forward only and hands each value to a Builder. The Builder writes each row's
 * marks and UTF-8 bytes into growing blocks, and replaces a value already seen in that column with
 * the number of the row holding it. field() walks a row's marks to find one cell, following such a
 * number once. compare() and prepareSortKeys() cache one column's sort keys until clear(), which
 * load() also calls.
 */
#include "db/ResultTable.h"

#include "CoreError.h"
#include "db/Sql.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringEncoder>
#include <charconv>
#include <cstring>
#include <string_view>
#include <unordered_map>

// Row layout: one mark per column, then the values back to back. A mark
// below SharedMark is the value's length; NullMark marks NULL; Length16 and
// Length32 are followed by the length in 2 or 4 bytes; SharedMark is followed
// by the 4-byte number of an earlier row that holds the same value in this
// column, so values that repeat down a column (names of ports, offices,
// companies) are held once.
namespace {

constexpr unsigned char SharedMark = 0xFB;
constexpr unsigned char NullMark = 0xFC;
constexpr unsigned char Length16 = 0xFD;
constexpr unsigned char Length32 = 0xFE;

// Rows go into blocks that grow from the first to the largest size.
constexpr qsizetype FirstBlockSize = 16 << 10;
constexpr qsizetype LargestBlockSize = 1 << 20;
// Shorter values cost no more than a reference to them.
constexpr qsizetype MinSharedSize = 6;
// Distinct values remembered per column while loading.
constexpr size_t MaxSharedValues = 1024;
// A column where fewer than a quarter of the first lookups found a value is
// left alone from then on.
constexpr quint32 LookupsBeforeReview = 2048;

bool numericType(const QMetaType &type)
{
    switch (type.id()) {
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

unsigned char foldAscii(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// Copies the value's bytes in host byte order; readRaw reads them back the same way, so marks are
// only meant for this process.
template <typename T> void appendRaw(std::vector<char> &to, T value)
{
    const auto *bytes = reinterpret_cast<const char *>(&value);
    to.insert(to.end(), bytes, bytes + sizeof value);
}

template <typename T> T readRaw(const unsigned char *&p)
{
    T value;
    std::memcpy(&value, p, sizeof value);
    p += sizeof value;
    return value;
}

} // namespace

// Collects the values of one row, then copies the row into the table's blocks.
class ResultTable::Builder
{
public:
    Builder(ResultTable &table, int columns)
        : m_table(table)
        , m_shared(size_t(columns))
    {
        // Five bytes per column covers the largest header entry: a Length32 or SharedMark byte
        // plus its 4-byte number.
        m_header.reserve(size_t(columns) * 5);
        m_values.reserve(4096);
    }

    void addNull()
    {
        m_header.push_back(static_cast<char>(NullMark));
        ++m_column;
    }

    void addUtf16(QStringView text)
    {
        const size_t start = m_values.size();
        // The encoder is reset for each value so no state from one value's end carries into the
        // next.
        m_encoder.resetState(); // a lone surrogate ends with its value
        // requiredSpace is an upper bound; the buffer is cut back to the bytes actually written.
        m_values.resize(start + size_t(m_encoder.requiredSpace(text.size())));
        const char *end = m_encoder.appendToBuffer(m_values.data() + start, text);
        m_values.resize(size_t(end - m_values.data()));
        addValue(start);
    }

    void addBytes(const char *data, qsizetype size)
    {
        const size_t start = m_values.size();
        m_values.insert(m_values.end(), data, data + size);
        addValue(start);
    }

    void finishRow()
    {
        // This row's number is the index it gets when pushed below; values found later in this
        // column will refer to it.
        const quint32 rowNumber = quint32(m_table.m_rows.size());
        char *row = allocate(qsizetype(m_header.size() + m_values.size()));
        std::memcpy(row, m_header.data(), m_header.size());
        char *values = row + m_header.size();
        if (!m_values.empty())
            std::memcpy(values, m_values.data(), m_values.size());
        m_table.m_rows.push_back(row);
        // Pending values are registered only now, as views into the block, because m_values can
        // move while the row grows. Blocks never move, so the views stay valid until clear().
        for (const Pending &p : m_pending)
            m_shared[size_t(p.column)].known.emplace(std::string_view(values + p.offset, p.size), rowNumber);
        m_pending.clear();
        m_header.clear();
        m_values.clear();
        m_column = 0;
    }

private:
    // Values of one column seen so far, with the row that holds each.
    struct Shared
    {
        // Keys point into row blocks, and each maps to a row holding the value inline, so a shared
        // reference never leads to another reference.
        std::unordered_map<std::string_view, quint32> known;
        quint32 lookups = 0;
        quint32 hits = 0;
        bool useful = true;
    };
    struct Pending
    {
        int column;
        size_t offset;
        size_t size;
    };

    // The value is m_values from start to the end.
    void addValue(size_t start)
    {
        const size_t size = m_values.size() - start;
        Shared &shared = m_shared[size_t(m_column)];
        // Values shorter than 6 bytes are always stored inline, and so are all values of a column
        // marked not useful.
        if (size >= size_t(MinSharedSize) && shared.useful) {
            ++shared.lookups;
            const auto it = shared.known.find(std::string_view(m_values.data() + start, size));
            if (it != shared.known.end()) {
                ++shared.hits;
                m_values.resize(start);
                m_header.push_back(static_cast<char>(SharedMark));
                appendRaw(m_header, it->second);
                ++m_column;
                return;
            }
            // Example: at the 2048th lookup with 400 hits, 400 * 4 = 1600 < 2048, so the column
            // stops looking up and frees its map. The review only runs on a miss at exactly that
            // count.
            if (shared.lookups == LookupsBeforeReview && shared.hits * 4 < shared.lookups) {
                // Mostly distinct values: not worth the lookups.
                shared.useful = false;
                decltype(shared.known)().swap(shared.known);
            } else if (shared.known.size() < MaxSharedValues) {
                m_pending.push_back({ m_column, start, size });
            }
        }
        // Sizes 0 to 250 fit in the mark; 251 to 65535 take Length16 plus 2 bytes, and larger ones
        // take Length32 plus 4 bytes.
        if (size < SharedMark) {
            m_header.push_back(static_cast<char>(size));
        } else if (size <= 0xFFFF) {
            m_header.push_back(static_cast<char>(Length16));
            appendRaw(m_header, quint16(size));
        } else {
            m_header.push_back(static_cast<char>(Length32));
            appendRaw(m_header, quint32(size));
        }
        ++m_column;
    }

    char *allocate(qsizetype size)
    {
        // A row that does not fit opens a new block and leaves the old block's rest unused. Sizes
        // run 16 KiB, 32 KiB, … up to 1 MiB, and a block is never smaller than the row it is
        // opened for.
        if (size > m_free) {
            m_blockSize = std::min(m_blockSize * 2, LargestBlockSize);
            const qsizetype blockSize = std::max(size, m_blockSize);
            m_table.m_blocks.push_back(std::make_unique_for_overwrite<char[]>(size_t(blockSize)));
            m_table.m_blockBytes += blockSize;
            m_next = m_table.m_blocks.back().get();
            m_free = blockSize;
        }
        char *row = m_next;
        m_next += size;
        m_free -= size;
        return row;
    }

    ResultTable &m_table;
    QStringEncoder m_encoder { QStringEncoder::Utf8 };
    std::vector<char> m_header;
    std::vector<char> m_values;
    std::vector<Shared> m_shared;
    std::vector<Pending> m_pending;
    int m_column = 0;
    char *m_next = nullptr;
    qsizetype m_free = 0;
    // Half the first size, because allocate() doubles it before the first block.
    qsizetype m_blockSize = FirstBlockSize / 2;
};

ResultTable::ResultTable(QObject *parent)
    : QAbstractTableModel(parent)
{
}

ResultTable::~ResultTable() = default;

void ResultTable::clear()
{
    beginResetModel();
    m_names.clear();
    m_types.clear();
    m_numeric.clear();
    // Swapping with empty vectors frees their memory, which clear() on the vectors would keep.
    // Sort keys point into the blocks, so they go with them.
    std::vector<const char *>().swap(m_rows);
    std::vector<std::unique_ptr<char[]>>().swap(m_blocks);
    std::vector<SortKey>().swap(m_keys);
    m_keyColumn = -1;
    m_blockBytes = 0;
    endResetModel();
}

void ResultTable::load(const QSqlDatabase &db, const QString &sql, const QVariantMap &params)
{
    clear();
    QSqlQuery query(db);
    // Rows are read once in order, so the driver need not keep earlier rows for going back.
    query.setForwardOnly(true);
    // A prepared statement keeps the driver's copy of the result in the
    // compact binary form.
    if (!query.prepare(sql))
        throw Sql::failure(query);
    Sql::bind(query, params);
    Sql::execPrepared(query);

    // clear() above has already finished its own reset; this second reset covers the new columns
    // and rows.
    beginResetModel();
    const QSqlRecord record = query.record();
    const int columns = record.count();
    for (int c = 0; c < columns; ++c) {
        m_names << record.fieldName(c);
        m_types.push_back(record.field(c).metaType());
        m_numeric.push_back(numericType(m_types.back()));
    }

    Builder builder(*this, columns);
    // 32 bytes holds any 64-bit integer in decimal: at most 20 digits and a sign.
    char number[32];
    while (query.next()) {
        for (int c = 0; c < columns; ++c) {
            const QVariant value = query.value(c);
            if (value.isNull()) {
                builder.addNull();
                continue;
            }
            // Strings and byte arrays are copied as they come. Integers are written as decimal
            // digits without going through QString, and any other type is stored as its toString()
            // text.
            switch (value.typeId()) {
            case QMetaType::QString:
                builder.addUtf16(*static_cast<const QString *>(value.constData()));
                break;
            case QMetaType::QByteArray: {
                const QByteArray &bytes = *static_cast<const QByteArray *>(value.constData());
                builder.addBytes(bytes.constData(), bytes.size());
                break;
            }
            case QMetaType::Int:
            case QMetaType::LongLong: {
                const auto end = std::to_chars(number, number + sizeof number, value.toLongLong()).ptr;
                builder.addBytes(number, end - number);
                break;
            }
            case QMetaType::UInt:
            case QMetaType::ULongLong: {
                const auto end = std::to_chars(number, number + sizeof number, value.toULongLong()).ptr;
                builder.addBytes(number, end - number);
                break;
            }
            default:
                builder.addUtf16(value.toString());
                break;
            }
        }
        builder.finishRow();
    }
    // The error is read before the final reset; on failure the rows read so far are dropped, so
    // the table is left empty.
    const bool failed = query.lastError().isValid();
    const QString error = Sql::errorText(query);
    m_rows.shrink_to_fit();
    endResetModel();
    if (failed) {
        clear();
        throw DatabaseError(QStringLiteral("Database error: %1").arg(error));
    }
}

int ResultTable::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ResultTable::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_names.size());
}

ResultTable::Field ResultTable::field(int row, int column) const
{
    // The row and column are not checked here; callers check them with contains() first.
    const auto *p = reinterpret_cast<const unsigned char *>(m_rows[size_t(row)]);
    const int columns = int(m_names.size());
    qsizetype offset = 0; // of the column's value from the end of the marks
    Field result;
    qint64 sharedRow = -1;
    // Every mark is read, even those after the wanted column, because values start only after the
    // last mark. NULL and shared cells add 0 to the offset; with cell sizes 3, NULL and 5, column
    // 2 starts at offset 3.
    for (int c = 0; c < columns; ++c) {
        const unsigned char mark = *p++;
        qsizetype size = 0;
        qint64 shared = -1;
        if (mark < SharedMark)
            size = mark;
        else if (mark == Length16)
            size = readRaw<quint16>(p);
        else if (mark == Length32)
            size = qsizetype(readRaw<quint32>(p));
        else if (mark == SharedMark)
            shared = readRaw<quint32>(p);
        if (c < column) {
            offset += size;
        } else if (c == column) {
            result.size = size;
            result.null = mark == NullMark;
            sharedRow = shared;
        }
    }
    // A shared cell reads the same column of the referenced row, which always holds the value
    // inline.
    if (sharedRow >= 0)
        return field(int(sharedRow), column);
    result.data = reinterpret_cast<const char *>(p) + offset;
    return result;
}

bool ResultTable::contains(int row, int column) const
{
    return row >= 0 && size_t(row) < m_rows.size() && column >= 0 && column < m_names.size();
}

bool ResultTable::isNull(int row, int column) const
{
    return !contains(row, column) || field(row, column).null;
}

QString ResultTable::text(int row, int column) const
{
    if (!contains(row, column))
        return {};
    const Field f = field(row, column);
    return f.null ? QString() : QString::fromUtf8(f.data, f.size);
}

QString ResultTable::text(int row, const QString &column) const
{
    const int index = columnIndex(column);
    if (index < 0)
        throw InputError(QStringLiteral("The result has no column %1").arg(column));
    return text(row, index);
}

double ResultTable::toNumber(const Field &f)
{
    double value = 0;
    // Text that does not parse leaves 0. from_chars ignores the locale, so "12.5" reads as 12.5.
    std::from_chars(f.data, f.data + f.size, value);
    return value;
}

QVariant ResultTable::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !contains(index.row(), index.column()))
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        const Field f = field(index.row(), index.column());
        return f.null ? QVariant() : QVariant(QString::fromUtf8(f.data, f.size));
    }
    // Numeric columns answer a double so that a sorting proxy orders 9 before 10. Text columns
    // answer the string.
    case SortRole: {
        const Field f = field(index.row(), index.column());
        if (f.null)
            return {};
        if (m_numeric[size_t(index.column())])
            return toNumber(f);
        return QString::fromUtf8(f.data, f.size);
    }
    default:
        return {};
    }
}

QVariant ResultTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    return section >= 0 && section < m_names.size() ? QVariant(m_names.at(section)) : QVariant();
}

QString ResultTable::columnName(int column) const
{
    return m_names.value(column);
}

int ResultTable::columnIndex(const QString &name) const
{
    for (int c = 0; c < m_names.size(); ++c)
        if (m_names.at(c).compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

QMetaType ResultTable::columnType(int column) const
{
    return column >= 0 && size_t(column) < m_types.size() ? m_types[size_t(column)] : QMetaType();
}

bool ResultTable::isNumeric(int column) const
{
    return column >= 0 && size_t(column) < m_numeric.size() && m_numeric[size_t(column)];
}

int ResultTable::locate(const QString &column, const QString &value) const
{
    if (column.isEmpty() || value.isEmpty())
        return -1;
    const int index = columnIndex(column);
    if (index < 0)
        throw InputError(QStringLiteral("The result has no column %1").arg(column));
    // Each non-NULL cell is decoded and compared in turn, so the cost grows with the row count.
    for (int row = 0; row < rowCount(); ++row) {
        const Field f = field(row, index);
        if (!f.null && QString::fromUtf8(f.data, f.size).compare(value, Qt::CaseInsensitive) == 0)
            return row;
    }
    return -1;
}

void ResultTable::prepareSortKeys(int column) const
{
    if (m_keyColumn == column)
        return;
    // The cache is marked invalid while it is rebuilt, and marked valid for the column only once
    // every key is filled.
    m_keyColumn = -1;
    const size_t rows = m_rows.size();
    m_keys.assign(rows, SortKey());
    for (size_t row = 0; row < rows; ++row) {
        const Field f = field(int(row), column);
        SortKey &key = m_keys[row];
        key.null = f.null;
        if (m_numeric[size_t(column)]) {
            key.number = toNumber(f);
        } else {
            // Text keys point into the row blocks, so a comparison needs no copy or decoding.
            key.text = f.data;
            key.size = quint32(f.size);
        }
    }
    m_keyColumn = column;
}

int ResultTable::compare(int rowA, int rowB, int column) const
{
    prepareSortKeys(column);
    const SortKey &a = m_keys[size_t(rowA)];
    const SortKey &b = m_keys[size_t(rowB)];
    if (a.null || b.null)
        return a.null == b.null ? 0 : a.null ? -1 : 1;
    if (m_numeric[size_t(column)])
        return a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
    const auto *x = reinterpret_cast<const unsigned char *>(a.text);
    const auto *y = reinterpret_cast<const unsigned char *>(b.text);
    const quint32 common = std::min(a.size, b.size);
    // "abc" against "ABD": the folded 'c' is below 'd', giving -1. Only ASCII letters are folded;
    // other bytes compare as they are.
    for (quint32 i = 0; i < common; ++i) {
        const unsigned char fx = foldAscii(x[i]);
        const unsigned char fy = foldAscii(y[i]);
        if (fx != fy)
            return fx < fy ? -1 : 1;
    }
    // Text that agrees when folded but differs in length puts the shorter first: "ab" before
    // "ABC".
    if (a.size != b.size)
        return a.size < b.size ? -1 : 1;
    // Equal length and equal when folded: the exact bytes decide, so "ab" against "AB" gives 1,
    // since 'a' is above 'A'.
    const int exact = common > 0 ? std::memcmp(x, y, common) : 0;
    return exact < 0 ? -1 : exact > 0 ? 1 : 0;
}

qint64 ResultTable::memoryBytes() const
{
    // Counts whole blocks, including their unused ends, plus the capacity of the row index.
    return m_blockBytes + qint64(m_rows.capacity() * sizeof(const char *));
}
