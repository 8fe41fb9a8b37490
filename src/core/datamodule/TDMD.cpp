/*
 * Builds the four named database connections at construction and derives every file path from the
 * program folder, made absolute, so cman.ini and the path-settings database are found even when
 * the folder was given as a relative path. Opening a section goes through connectParam, which
 * reads cman.ini and the site settings, and then ConnectDB on that section's connection.
 * connectParam also writes F_RefCloud, so the flag reflects the section read last.
 */
#include "datamodule/TDMD.h"

#include "db/QueryHelpers.h"
#include "db/Sql.h"
#include "db/SqliteConnection.h"
#include "exchange/MailSetting.h"
#include "settings/DBConnectSettings.h"
#include "settings/IniFile.h"
#include "settings/SiteSettings.h"
#include "settings/SiteTlsSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QSysInfo>

TDMD::TDMD(const QString &programFolder)
    : UniCNT_CMAN(UniqueConnectionName(QStringLiteral("UniCNT_CMAN")))
    , UniCNT_REF(UniqueConnectionName(QStringLiteral("UniCNT_REF")))
    , UniCNT_IMP(UniqueConnectionName(QStringLiteral("UniCNT_IMP")))
    , UniCNT_EXP(UniqueConnectionName(QStringLiteral("UniCNT_EXP")))
    , m_programFolder(QDir(programFolder).absolutePath())
{
}

TDMD::~TDMD()
{
    // Releases whatever statement the query holds while the connections are still open, before the
    // DbConnection members close and remove their databases.
    uniQFind = QSqlQuery();
}

const QStringList &TDMD::sectionNames()
{
    static const QStringList names { QStringLiteral("CMAN"), QStringLiteral("REF"), QStringLiteral("IMP"),
        QStringLiteral("EXP") };
    return names;
}

QString TDMD::iniPath() const
{
    return QDir(m_programFolder).filePath(QStringLiteral("cman.ini"));
}

QString TDMD::pathSettingsFile() const
{
    return QDir(m_programFolder).filePath(QStringLiteral("cmanpbak.db"));
}

DbConnection *TDMD::connection(const QString &section)
{
    if (section == u"CMAN")
        return &UniCNT_CMAN;
    if (section == u"REF")
        return &UniCNT_REF;
    if (section == u"IMP")
        return &UniCNT_IMP;
    if (section == u"EXP")
        return &UniCNT_EXP;
    return nullptr;
}

TDBConnectParam TDMD::connectParam(const QString &section)
{
    TDBConnectParam param = ReadDBConnectParam(iniPath(), section);
    // F_RefCloud is overwritten on every call. The hosted reference's TLS settings are applied
    // only when the rule took effect for this section.
    F_RefCloud = ApplyHostedReferenceRule(param, SiteSettings::read(iniPath()));
    if (F_RefCloud)
        SiteTlsSettings::read(iniPath()).applyToHostedReference(param);
    return param;
}

bool TDMD::openSection(const QString &section)
{
    // Both arguments are evaluated first, so an unknown section still reads cman.ini before
    // ConnectDB refuses the null connection.
    return ConnectDB(section, connection(section), connectParam(section));
}

bool TDMD::PathExists(const QString &path)
{
    // Only an existing directory counts; a path naming a file answers false.
    return !path.isEmpty() && QFileInfo(path).isDir();
}

QString TDMD::Get_ComputerName()
{
    return QSysInfo::machineHostName();
}

bool TDMD::CheckTable_CMAN(const QString &table) const
{
    return Sql::hasTable(UniCNT_CMAN.database(), table);
}

ExchangeJob TDMD::exchangeJob(const QString &userLogin, const QString &box)
{
    ExchangeJob job;
    job.dbParam = UniCNT_CMAN.param();
    job.iniPath = iniPath();
    job.programFolder = programFolder();
    job.userLogin = userLogin;
    job.box = box;
    ::GetMailSetting(UniCNT_CMAN.database(), box, job.pop3, job.smtp);
    return job;
}
