/*
 * Copies declarations from a declaration database into items of a manifest. For each key it reads
 * the declaration row, its first detail line, the total quantity and the invoices with that line's
 * invoice number. It fills the header's shed number and MBL when they are blank, then saves one
 * item per invoice in one unit of work on the manifest connection. m_header is kept across keys,
 * so the first declaration that supplies a value fills each header field and later ones leave it.
 * m_added collects the new item numbers over the whole run.
 */
#include "manifest/DeclarationImport.h"

#include "db/Sql.h"
#include "db/StoredRow.h"
#include "db/UnitOfWork.h"
#include "lookups/Lookups.h"
#include "manifest/ItemStore.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace {

const QString referenceNo = QStringLiteral("referenceNo");

// A declaration's empty column becomes empty text, as the editor would store it.
QString text(const QSqlRecord &row, const QString &column)
{
    // A NULL column converts to a null QString. The literal returns a non-null empty string
    // instead, so callers cannot tell NULL from empty.
    const QString value = row.value(column).toString();
    return value.isNull() ? QStringLiteral("") : value;
}

QList<QSqlRecord> records(QSqlQuery &&query)
{
    QList<QSqlRecord> all;
    while (query.next())
        all << query.record();
    return all;
}

} // namespace

DeclarationType DeclarationImport::typeOf(const QString &importType)
{
    // Anything other than exactly "IMP", including empty text, counts as an export.
    return importType == QStringLiteral("IMP") ? DeclarationType::Import : DeclarationType::Export;
}

SelectionSource DeclarationImport::selection(DeclarationType type)
{
    const bool imports = type == DeclarationType::Import;
    SelectionSource source;
    source.sql = QStringLiteral("select * from decl");
    source.where = QStringLiteral("where (STATUS = 'N')");
    source.keyField = QStringLiteral("referenceNo");
    // Import and export declarations name their party columns differently, so the last two grid
    // columns depend on the type.
    source.columns
        = { Column("referenceNo", "หมายเลขอ้างอิง", 100), Column(imports ? "CPNMEEN" : "EXPNMEEN", "Importer Name", 100),
              Column(imports ? "CPNMETH" : "EXPNMETH", "ชื่อผู้นำเข้า", 100) };
    return source;
}

DeclarationImport::DeclarationImport(const QSqlDatabase &declarations, const QSqlDatabase &cman,
    const QSqlDatabase &ref, DeclarationType type, Header header)
    : m_declarations(declarations)
    , m_cman(cman)
    , m_ref(ref)
    , m_type(type)
    , m_header(std::move(header))
{
}

void DeclarationImport::run(const QStringList &keys)
{
    // Each key runs its own unit of work. An exception from a later key leaves the earlier keys'
    // work already run, and the rest of the keys are skipped.
    for (const QString &key : keys)
        importOne(key.trimmed());
}

void DeclarationImport::importOne(const QString &key)
{
    const QVariantMap byKey { { referenceNo, key } };
    const QList<QSqlRecord> decls = records(
        Sql::exec(m_declarations, QStringLiteral("select * from decl\nwhere referenceNo = :referenceNo"), byKey));
    // LIMIT 1 keeps at most the first line by DeclItem, so lines has zero or one record.
    const QList<QSqlRecord> lines = records(Sql::exec(m_declarations,
        QStringLiteral("select * from dtl\nwhere referenceNo = :referenceNo\norder by DeclItem LIMIT 1"), byKey));
    const QVariant quantity = Sql::scalar(m_declarations,
        QStringLiteral("SELECT Sum(dtl.Quantity) AS qty FROM dtl\nWHERE referenceNo = :referenceNo"), byKey);
    QList<QSqlRecord> invoices;
    // Only invoices with the first line's invoice number are read, so all of them carry the same
    // number.
    if (!lines.isEmpty())
        invoices = records(Sql::exec(m_declarations,
            QStringLiteral("select * from inv\nwhere (referenceNo = :referenceNo) and (InvoiceNo = :InvoiceNo)"),
            { { referenceNo, key },
                { QStringLiteral("InvoiceNo"), lines.first().value(QStringLiteral("InvoiceNo")) } }));
    // The queries above run even for an unknown key. Only then does a missing declaration end the
    // import with nothing changed.
    if (decls.isEmpty())
        return;
    const QSqlRecord &decl = decls.first();

    if (m_header.shedNumber.trimmed().isEmpty()) {
        // Import declarations keep the port in ReleasePort and export declarations in
        // ReleasedPort. The value is stored untrimmed, unlike the MBL below.
        const QString port = text(
            decl, m_type == DeclarationType::Import ? QStringLiteral("ReleasePort") : QStringLiteral("ReleasedPort"));
        if (!port.trimmed().isEmpty()) {
            m_header.shedNumber = port;
            m_shedFilled = true;
        }
    }
    const QString mbl = text(decl, QStringLiteral("MBL")).trimmed();
    // Both fill-ins happen before the line and invoice check, so a declaration without items can
    // still fill the header.
    if (m_header.mbl.trimmed().isEmpty() && !mbl.isEmpty()) {
        m_header.mbl = mbl;
        m_mblFilled = true;
    }
    if (lines.isEmpty() || invoices.isEmpty())
        return;

    QStringList invoiceNumbers;
    for (const QSqlRecord &invoice : invoices)
        invoiceNumbers << text(invoice, QStringLiteral("InvoiceNo"));
    QList<QVariantMap> items;
    for (const QSqlRecord &invoice : invoices) {
        // Each item takes the first line's unit and description and the declaration's total
        // quantity. Only the invoice parties differ between items.
        QVariantMap values = itemValues(decl, lines.first(), invoice, quantity);
        values.insert(QStringLiteral("idinv"), invoiceNumbers.join(QStringLiteral(", ")));
        items << values;
    }
    ItemStore store(m_cman, m_header.refNo);
    // All of one declaration's items are saved in one unit of work. The item number of each is
    // read from the map that save() returns.
    const QStringList added = RunUnitOfWork(m_cman, [&] {
        QStringList numbers;
        for (const QVariantMap &values : items)
            numbers << store.save(QString(), values, StoredRow(), m_header.user, m_header.box)
                           .value(QStringLiteral("iditem"))
                           .toString();
        return numbers;
    });
    // Numbers are added only after the unit of work returns, so a failed save adds none of its
    // declaration's items.
    m_added << added;
}

QVariantMap DeclarationImport::itemValues(
    const QSqlRecord &decl, const QSqlRecord &firstLine, const QSqlRecord &invoice, const QVariant &quantity)
{
    // A fresh Lookups is built for each invoice, only to turn the seller's and buyer's country
    // codes into names on the reference connection.
    Lookups lookups(m_cman, m_ref);
    const auto inv = [&](const char *column) { return text(invoice, QString::fromLatin1(column)); };
    const QString seller = inv("SELLNMEEN");
    const QString buyer = inv("BUYNMEEN");
    return {
        { QStringLiteral("idspname"), seller },
        { QStringLiteral("idspcp"), seller },
        { QStringLiteral("idspstreet"), inv("SELLNO") },
        { QStringLiteral("idspdistrict"), inv("SELLDTR") },
        { QStringLiteral("idspsubprovince"), inv("SELLSPV") },
        { QStringLiteral("idspprovince"), inv("SELLPVN") },
        { QStringLiteral("idsppostcode"), inv("SELLPOST") },
        { QStringLiteral("idspcountry"), inv("sellcty") },
        { QStringLiteral("idspcountrytxt"), lookups.GetCTYName(inv("sellcty")) },
        { QStringLiteral("idsptax"), inv("SELLTAXNO") },
        { QStringLiteral("idspbranch"), inv("SELLBRANCH") },
        { QStringLiteral("idcnname"), buyer },
        { QStringLiteral("idcncp"), buyer },
        { QStringLiteral("idcnstreet"), inv("BUYNO") },
        { QStringLiteral("idcndistrict"), inv("BUYDTR") },
        { QStringLiteral("idcnsubprovince"), inv("BUYSPV") },
        { QStringLiteral("idcnprovince"), inv("BUYPVN") },
        { QStringLiteral("idcnpostcode"), inv("BUYPOST") },
        { QStringLiteral("idcncountry"), inv("buycty") },
        { QStringLiteral("idcncountrytxt"), lookups.GetCTYName(inv("buycty")) },
        { QStringLiteral("idcntax"), inv("BUYTAXNO") },
        { QStringLiteral("idcnbranch"), inv("BUYBRANCH") },
        { QStringLiteral("idcorn"), QStringLiteral("C : Consignee") },
        { QStringLiteral("idcornindex"), 0 },
        { QStringLiteral("idgross"), decl.value(QStringLiteral("Gross")).toDouble() },
        { QStringLiteral("idgrossunit"), text(decl, QStringLiteral("GrossUnit")) },
        { QStringLiteral("idpackage"), decl.value(QStringLiteral("PCK")).toInt() },
        { QStringLiteral("idpackageunit"), text(decl, QStringLiteral("PCKUNT")) },
        { QStringLiteral("idnet"), decl.value(QStringLiteral("Net")).toDouble() },
        { QStringLiteral("idnetunit"), text(decl, QStringLiteral("NetUnit")) },
        { QStringLiteral("idqty"), quantity.toDouble() },
        { QStringLiteral("idqtyunit"), text(firstLine, QStringLiteral("QuantityUnit")) },
        { QStringLiteral("idshippingmark"),
            text(decl,
                m_type == DeclarationType::Import ? QStringLiteral("SHIPPINGMARK1") : QStringLiteral("SHIPPINGMARK")) },
        { QStringLiteral("iddscgoods"), text(firstLine, QStringLiteral("ProductDescriptionEN1")) },
        { QStringLiteral("idcargotype"), QStringLiteral("1-General") },
        { QStringLiteral("idcargotypeindex"), 0 },
        { QStringLiteral("idcargomove"), QStringLiteral("3-Transhipment") },
        { QStringLiteral("idcargomoveindex"), 0 },
        { QStringLiteral("idhbl"), text(decl, QStringLiteral("HBL")) },
        { QStringLiteral("iddecl"), text(decl, QStringLiteral("DECLNO")) },
    };
}
