/*
 * Loads demo rows into the four databases: code lists for countries, currencies and Thai provinces
 * read from ISO JSON files and a gettext catalogue, bundled SQL scripts, and two user logins. All
 * source files are read before any write. Each database is filled in its own transaction by a
 * TableFiller, which writes only into tables that were empty when first checked, so a second load
 * adds nothing. Row counts per table are returned at the end.
 */
#include "datamodule/DemoData.h"

#include "CoreError.h"
#include "db/Sql.h"
#include "db/SqlScript.h"
#include "db/TransactionGuard.h"
#include "users/LoginService.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QtEndian>

namespace {

using Row = QVariantList;

// Text TIS-620 can hold: ASCII and Thai. Accented Latin letters lose their
// accents (Curaçao -> Curacao), typographic quotes become plain ones, anything
// else is left out.
QString tis620Text(const QString &text)
{
    QString out;
    // Decomposition splits an accented letter into its base letter and a combining mark; the mark
    // lies above U+007F and outside the Thai block, so it is dropped and ç becomes c.
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    for (const QChar c : decomposed) {
        const char16_t u = c.unicode();
        // The range U+0E01 to U+0E5B holds the Thai letters, vowels, tone marks and digits.
        if (u < 0x80 || (u >= 0x0E01 && u <= 0x0E5B))
            out += c;
        else if (u == 0x2018 || u == 0x2019)
            out += u'\'';
        else if (u == 0x201C || u == 0x201D)
            out += u'"';
    }
    return out;
}

QJsonArray isoList(const QString &dir, const QString &fileName, const QString &key)
{
    const QString path = QDir(dir).filePath(fileName);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(
            QStringLiteral("Cannot read the code list %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // A file that parses as JSON but has no array under key is refused as well.
    if (error.error != QJsonParseError::NoError || !document.object().value(key).isArray())
        throw FileError(QStringLiteral("The code list %1 cannot be read: %2")
                            .arg(QDir::toNativeSeparators(path), error.errorString()));
    return document.object().value(key).toArray();
}

// Original -> translated strings of a gettext catalogue (.mo); empty when the
// file is missing or not a catalogue.
QHash<QString, QString> readCatalogue(const QString &path)
{
    QHash<QString, QString> catalogue;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return catalogue;
    const QByteArray data = file.readAll();
    // Reads a 32-bit word at offset in the file's byte order; an offset outside the data gives 0
    // instead of reading past the end.
    const auto word = [&data](qint64 offset, bool bigEndian) -> quint32 {
        if (offset < 0 || offset + 4 > data.size())
            return 0;
        const uchar *p = reinterpret_cast<const uchar *>(data.constData()) + offset;
        return bigEndian ? qFromBigEndian<quint32>(p) : qFromLittleEndian<quint32>(p);
    };
    constexpr quint32 magic = 0x950412de;
    bool bigEndian = false;
    // The magic number is tried in both byte orders to find the file's endianness; when neither
    // matches, the file is not a catalogue and the map stays empty.
    if (word(0, false) != magic) {
        if (word(0, true) != magic)
            return catalogue;
        bigEndian = true;
    }
    // The header words at 8, 12 and 16 give the string count and the offsets of the original and
    // translation tables.
    const quint32 count = word(8, bigEndian);
    const quint32 originals = word(12, bigEndian);
    const quint32 translations = word(16, bigEndian);
    const auto text = [&](quint32 table, quint32 index) -> QString {
        // Each table entry is 8 bytes, a length followed by an offset, so entry 3 of a table at
        // offset 28 sits at 52.
        const qint64 entry = qint64(table) + qint64(index) * 8;
        const quint32 length = word(entry, bigEndian);
        const quint32 offset = word(entry + 4, bigEndian);
        // A string reaching past the end of the file yields an empty text, and an empty original
        // or translation is never inserted, so damaged entries and the catalogue header, whose
        // original is empty, drop out.
        if (qint64(offset) + length > data.size())
            return {};
        return QString::fromUtf8(data.constData() + offset, length);
    };
    for (quint32 i = 0; i < count; ++i) {
        const QString original = text(originals, i);
        const QString translation = text(translations, i);
        if (!original.isEmpty() && !translation.isEmpty())
            catalogue.insert(original, translation);
    }
    return catalogue;
}

struct CodeLists
{
    QList<Row> countries, currencies, provinces;
};

CodeLists readCodeLists(const DemoSources &sources)
{
    CodeLists lists;
    for (const QJsonValue &entry :
        isoList(sources.isoCodesDir, QStringLiteral("iso_3166-1.json"), QStringLiteral("3166-1"))) {
        const QJsonObject o = entry.toObject();
        // Each row holds the two-letter country code and the name reduced to TIS-620 text; the
        // currency rows below use the three-letter code.
        lists.countries.append({ o.value(u"alpha_2").toString(), tis620Text(o.value(u"name").toString()) });
    }
    for (const QJsonValue &entry :
        isoList(sources.isoCodesDir, QStringLiteral("iso_4217.json"), QStringLiteral("4217"))) {
        const QJsonObject o = entry.toObject();
        lists.currencies.append({ o.value(u"alpha_3").toString(), tis620Text(o.value(u"name").toString()) });
    }

    // Thai names of the two provinces the catalogue leaves untranslated.
    static const QHash<QString, QString> thaiSupplement = {
        { QStringLiteral("TH-10"), QStringLiteral("กรุงเทพมหานคร") },
        { QStringLiteral("TH-38"), QStringLiteral("บึงกาฬ") },
    };
    // Only a TH- code with two digits is a province, and the captured digits become the province
    // key, e.g. 10 from TH-10.
    static const QRegularExpression provinceCode(QStringLiteral("^TH-(\\d{2})$"));
    const QHash<QString, QString> thai = readCatalogue(sources.thaiSubdivisionCatalogue);
    for (const QJsonValue &entry :
        isoList(sources.isoCodesDir, QStringLiteral("iso_3166-2.json"), QStringLiteral("3166-2"))) {
        const QJsonObject o = entry.toObject();
        const QString code = o.value(u"code").toString();
        const QRegularExpressionMatch match = provinceCode.match(code);
        if (!match.hasMatch()) // other countries, and TH-S (Pattaya) without a province number
            continue;
        const QString english = o.value(u"name").toString();
        // The English name is looked up in the catalogue. The supplement is used only when a
        // catalogue was loaded, and the English name is the last resort, so without a catalogue
        // every province stays in English.
        QString name = thai.value(english);
        if (name.isEmpty() && !thai.isEmpty())
            name = thaiSupplement.value(code);
        if (name.isEmpty())
            name = english;
        lists.provinces.append({ match.captured(1), tis620Text(name) });
    }
    return lists;
}

// Writes into the tables of one database that were empty when first seen and
// counts the rows of every table it was asked about.
class TableFiller
{
public:
    TableFiller(const QSqlDatabase &db, const QString &label)
        : m_db(db)
        , m_label(label)
    {
    }

    bool wasEmpty(const QString &table)
    {
        // The first question about a table counts its rows and keeps the answer, so rows this
        // filler writes later do not change it; the table is also recorded for the final counts.
        if (!m_wasEmpty.contains(table)) {
            m_tables.append(table);
            m_wasEmpty.insert(table, rows(table) == 0);
        }
        return m_wasEmpty.value(table);
    }

    void runScript(const QString &path)
    {
        // Every statement in a script must be an INSERT, and its table name, with or without
        // backquotes, decides whether it runs.
        static const QRegularExpression insertInto(
            QStringLiteral("^INSERT\\s+INTO\\s+`?(\\w+)`?"), QRegularExpression::CaseInsensitiveOption);
        for (const QString &statement : SqlScript::readFile(path)) {
            const QRegularExpressionMatch match = insertInto.match(statement);
            if (!match.hasMatch())
                throw FileError(QStringLiteral("%1 holds a statement that is not an INSERT").arg(path));
            // Statements for a table that already held rows are skipped one by one, so running the
            // load again leaves the existing data alone.
            if (wasEmpty(match.captured(1)))
                Sql::exec(m_db, statement);
        }
    }

    void insertRows(const QString &table, const QStringList &columns, const QList<Row> &rows)
    {
        if (!wasEmpty(table))
            return;
        // Placeholders are named after the columns, so CTYCDE gives :CTYCDE, and each row's values
        // are bound by their position in columns.
        QStringList placeholders;
        for (const QString &column : columns)
            placeholders.append(u':' + column);
        QSqlQuery query(m_db);
        if (!query.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                               .arg(Sql::quoteIdentifier(table), columns.join(u','), placeholders.join(u','))))
            throw Sql::failure(query);
        // One prepared statement is reused for every row; a row shorter than columns binds an
        // invalid QVariant for each missing value.
        for (const Row &row : rows) {
            for (qsizetype i = 0; i < columns.size(); ++i)
                query.bindValue(placeholders.at(i), row.value(i));
            Sql::execPrepared(query);
        }
    }

    void addCounts(QMap<QString, int> &counts) const
    {
        // Counts are keyed label.table, e.g. ref.rficc, and only tables this filler was asked
        // about appear.
        for (const QString &table : m_tables)
            counts.insert(m_label + u'.' + table, rows(table));
    }

private:
    int rows(const QString &table) const
    {
        return Sql::scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(Sql::quoteIdentifier(table))).toInt();
    }

    QSqlDatabase m_db;
    QString m_label;
    // Tables are kept in the order they were first checked; m_wasEmpty holds the answer for each
    // of them.
    QStringList m_tables;
    QHash<QString, bool> m_wasEmpty;
};

void requireOpen(const QSqlDatabase &db, const QString &label)
{
    if (!db.isOpen())
        throw InputError(QStringLiteral("The demo data needs an open connection to the %1 database").arg(label));
}

} // namespace

QMap<QString, int> LoadDemoData(const DemoDatabases &dbs, const DemoSources &sources)
{
    // All four connections are checked before any file is read or any row is written.
    requireOpen(dbs.cman, QStringLiteral("manifest"));
    requireOpen(dbs.ref, QStringLiteral("reference"));
    requireOpen(dbs.imp, QStringLiteral("import declaration"));
    requireOpen(dbs.exp, QStringLiteral("export declaration"));
    // Read every file first, so a missing one stops the load before anything is written.
    const CodeLists lists = readCodeLists(sources);

    QMap<QString, int> counts;
    // Fills one database inside a transaction that is committed only when fill returns; a throw
    // skips the commit.
    const auto load = [&counts](const QSqlDatabase &db, const QString &label, const auto &fill) {
        TableFiller filler(db, label);
        {
            TransactionGuard transaction(db);
            fill(filler);
            transaction.commit();
        }
        // Counts are taken after the transaction has closed, so they include everything just
        // committed.
        filler.addCounts(counts);
    };

    // The reference database comes first: the script runs, then the country, currency and province
    // rows from the code lists are added.
    load(dbs.ref, QStringLiteral("ref"), [&lists](TableFiller &filler) {
        filler.runScript(QStringLiteral(":/db/demo/ref.sql"));
        filler.insertRows(
            QStringLiteral("rficc"), { QStringLiteral("CTYCDE"), QStringLiteral("CTYNME") }, lists.countries);
        filler.insertRows(
            QStringLiteral("rfcuc"), { QStringLiteral("CUC"), QStringLiteral("CUCNME") }, lists.currencies);
        filler.insertRows(QStringLiteral("refprv"),
            { QStringLiteral("Province"), QStringLiteral("ProvinceDescription") }, lists.provinces);
    });
    // Each database commits on its own, so a failure from here on leaves the reference rows
    // already committed.
    load(dbs.cman, QStringLiteral("cman"), [](TableFiller &filler) {
        filler.runScript(QStringLiteral(":/db/demo/cman.sql"));
        // The answer was fixed at the first check, which may have come from the script above; the
        // early return also skips hashing the password.
        if (!filler.wasEmpty(QStringLiteral("userlogin")))
            return;
        // The administrator needs no password; the clerk's is "demo", stored only as its hash.
        const QStringList columns = { QStringLiteral("iduser"), QStringLiteral("idpassword"), QStringLiteral("idbox"),
            QStringLiteral("stadmin"), QStringLiteral("UseQKIM"), QStringLiteral("UseQKEX"),
            QStringLiteral("UseCMNF") };
        const QString n = QStringLiteral("N");
        filler.insertRows(QStringLiteral("userlogin"), columns,
            { { QStringLiteral("admin"), QStringLiteral(""), QStringLiteral(""), QStringLiteral("Y"), n, n, n },
                { QStringLiteral("somchai"), LoginService::hashPassword(QStringLiteral("demo")), QStringLiteral("DEMO"),
                    n, n, n, n } });
    });
    // Each declarations database gets only its own script.
    load(dbs.imp, QStringLiteral("imp"),
        [](TableFiller &filler) { filler.runScript(QStringLiteral(":/db/demo/decl_imp.sql")); });
    load(dbs.exp, QStringLiteral("exp"),
        [](TableFiller &filler) { filler.runScript(QStringLiteral(":/db/demo/decl_exp.sql")); });
    return counts;
}
