/*
 * Ties the print commands of one mailbox together. selection gives the grid of manifests to choose
 * from, read gathers the manifests' data and the page variables, and fill renders each manifest
 * through the variant's template. fill builds the renderer before calling read, so a bad template
 * stops the print before the database or cman.ini is touched.
 */
#include "ReportPrint.h"

SelectionSource ReportPrint::selection(const QString &box)
{
    SelectionSource source;
    // Only the three grid columns are read; the where clause and its :idbox parameter are kept
    // apart from sql.
    source.sql = QStringLiteral("select idrefno, idcarlicense, idreceivedcontrol from cmanhead");
    source.where = QStringLiteral("where (idbox = :idbox)");
    source.params = { { QStringLiteral("idbox"), box } };
    source.keyField = QStringLiteral("idrefno");
    source.columns = { Column("idrefno", "หมายเลขอ้างอิง", 100), Column("idcarlicense", "ทะเบียนรถ", 70, 'C'),
        Column("idreceivedcontrol", "ศบ.1", 100) };
    return source;
}

ReportPrint::ReportPrint(
    const QSqlDatabase &db, const QString &programFolder, const QString &iniPath, const QString &box)
    : m_db(db)
    , m_programFolder(programFolder)
    , m_iniPath(iniPath)
    , m_box(box)
{
}

QString ReportPrint::templatePath(const PrintVariant &variant) const
{
    return ReportRenderer::templatePath(m_programFolder, variant.templateFile);
}

ReportPrintData ReportPrint::read(const PrintVariant &variant, const QStringList &refNos) const
{
    ReportPrintData data;
    // Manifests are checked and read before the variables, so an unknown reference number throws
    // before cman.ini is written.
    data.manifests = ReportData::forManifests(m_db, m_box, refNos);
    data.variables = ReportVariables::read(m_iniPath, variant.VesselByFreight, variant.VesselByConsignee);
    return data;
}

QList<FilledReport> ReportPrint::fill(const PrintVariant &variant, const QStringList &refNos) const
{
    if (refNos.isEmpty())
        return {};
    const ReportRenderer renderer(templatePath(variant));
    const ReportPrintData data = read(variant, refNos);
    QList<FilledReport> reports;
    // One report per manifest, in the order of refNos.
    reports.reserve(qsizetype(data.manifests.size()));
    for (const ReportData &manifest : data.manifests)
        reports << renderer.fill(manifest, data.variables);
    return reports;
}
