/*
 * Installs or updates the schema of each connection section and of the optional web API database,
 * then installs the path settings. Each step is reported as one line through the optional
 * callback. loadDemoData opens every section first and loads demo rows only after that. Both
 * methods build a new data module from the program folder on each call.
 */
#include "datamodule/DatabaseSetup.h"

#include "CoreError.h"
#include "datamodule/DemoData.h"
#include "datamodule/TDMD.h"
#include "db/SchemaInstaller.h"
#include "settings/SiteSettings.h"
#include "settings/SiteTlsSettings.h"

namespace {

DatabaseKind kindOfSection(const QString &section)
{
    if (section == u"CMAN")
        return DatabaseKind::Manifest;
    if (section == u"REF")
        return DatabaseKind::Reference;
    return DatabaseKind::Declarations;
}

QString describe(const QString &label, const TDBConnectParam &param, const SchemaResult &result)
{
    QString state;
    // A new database reports only its version. Otherwise equal from and to versions mean nothing
    // changed, so 3 to 3 reads as up to date and 2 to 3 as updated.
    if (result.createdDatabase)
        state = QStringLiteral("created, schema version %1").arg(result.toVersion);
    else if (result.fromVersion == result.toVersion)
        state = QStringLiteral("up to date, schema version %1").arg(result.toVersion);
    else
        state = QStringLiteral("schema updated from version %1 to %2").arg(result.fromVersion).arg(result.toVersion);
    return QStringLiteral("%1: database %2 on %3:%4 %5")
        .arg(label, param.DBName, param.ServerName)
        .arg(param.Port)
        .arg(state);
}

} // namespace

DatabaseSetup::DatabaseSetup(const QString &programFolder, Report report)
    : m_programFolder(programFolder)
    , m_report(std::move(report))
{
}

void DatabaseSetup::createDatabases()
{
    TDMD dmd(m_programFolder);
    for (const QString &section : TDMD::sectionNames()) {
        const TDBConnectParam param = dmd.connectParam(section);
        const SchemaResult result = InstallSchema(param, kindOfSection(section));
        if (m_report)
            m_report(describe(section, param, result));
    }
    TDBConnectParam webApi = SiteSettings::read(dmd.iniPath()).webApiDb;
    // TLS settings are applied before the empty-name test, and an empty database name counts as
    // not configured.
    SiteTlsSettings::read(dmd.iniPath()).applyToWebApiDb(webApi);
    if (!webApi.DBName.isEmpty()) {
        const SchemaResult result = InstallSchema(webApi, DatabaseKind::WebApi);
        if (m_report)
            m_report(describe(QStringLiteral("Site/WebApiDB"), webApi, result));
    } else if (m_report) {
        m_report(QStringLiteral("Site/WebApiDB: not configured, skipped"));
    }
    // The path settings are installed only after every database, so a schema failure throws before
    // this file is touched.
    InstallPathSettings(dmd.pathSettingsFile());
    if (m_report)
        m_report(QStringLiteral("path settings: %1").arg(dmd.pathSettingsFile()));
}

QMap<QString, int> DatabaseSetup::loadDemoData()
{
    TDMD dmd(m_programFolder);
    for (const QString &section : TDMD::sectionNames()) {
        // Every section must open before any demo row is written; the first failure throws
        // DatabaseError with that connection's last error.
        if (!dmd.openSection(section))
            throw DatabaseError(
                QStringLiteral("Cannot open the %1 database: %2").arg(section, dmd.connection(section)->lastError()));
    }
    // The four databases are passed in the order manifest, reference, import, export.
    const QMap<QString, int> counts = LoadDemoData(DemoDatabases {
        dmd.UniCNT_CMAN.database(), dmd.UniCNT_REF.database(), dmd.UniCNT_IMP.database(), dmd.UniCNT_EXP.database() });
    if (m_report) {
        for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
            m_report(QStringLiteral("demo %1: %2 rows").arg(it.key()).arg(it.value()));
    }
    return counts;
}
