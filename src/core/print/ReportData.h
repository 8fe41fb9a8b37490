#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

// The rows of one data set, each value at the index of its column.
struct ReportRows
{
    QStringList columns;
    QList<QVariantList> rows;

    // The value of the named column in row; null when there is no such row or column.
    QVariant value(qsizetype row, const QString &column) const;
};

// The variables a report gets before it runs.
struct ReportVariables
{
    // FTPAGE/PGINFO of cman.ini as a quoted text literal ('...' with quotes doubled).
    QString FTPAGE_PGINFO;
    // The same text as it stands in cman.ini, for templates that show it.
    QString pageInfo;
    bool VesselByFreight = false;
    bool VesselByConsignee = false;

    // Reads FTPAGE/PGINFO from iniPath and writes the same value back, so that
    // the key exists afterwards. Throws FileError when cman.ini cannot be written.
    static ReportVariables read(const QString &iniPath, bool vesselByFreight, bool vesselByConsignee);
    // text as a literal of the templates' expression language.
    static QString quoted(const QString &text);
};

// The report data of one manifest: the header with its first container line
// ("DTSM", one row) and its items ("DTSD").
class ReportData
{
public:
    static const QStringList &masterColumns();
    static const QStringList &detailColumns();

    // Reads the two data sets of the manifest RefNo from the manifest
    // database; a reference number without a header gives no rows at all.
    // An item whose UN number and IMO class are empty gets those of its
    // dangerous-goods lines. Throws DatabaseError.
    static ReportData ReportGetDB2(const QSqlDatabase &db, const QString &RefNo);
    // The report data of several manifests of mailbox box, in the order given.
    // Throws InputError naming the first reference number that is not a
    // manifest of the mailbox, before anything else is read.
    static std::vector<ReportData> forManifests(const QSqlDatabase &db, const QString &box, const QStringList &refNos);

    QString refNo() const { return m_refNo; }
    const ReportRows &DTSM() const { return m_master; }
    const ReportRows &DTSD() const { return m_detail; }

private:
    QString m_refNo;
    ReportRows m_master;
    ReportRows m_detail;
};
