#include "db/TDMD.h"

#include "db/QueryHelpers.h"
#include "settings/DBConnectSettings.h"
#include "settings/IniFile.h"
#include "settings/SiteSettings.h"

#include <QAtomicInt>
#include <QDir>
#include <QFileInfo>
#include <QSysInfo>

namespace {

QAtomicInt instances;

QString connectionName(const char *member, int instance)
{
    return QStringLiteral("%1#%2").arg(QLatin1String(member)).arg(instance);
}

} // namespace

TDMD::TDMD(const QString &programFolder)
    : m_instance(instances.fetchAndAddRelaxed(1))
    , UniCNT_CMAN(connectionName("UniCNT_CMAN", m_instance))
    , UniCNT_REF(connectionName("UniCNT_REF", m_instance))
    , UniCNT_IMP(connectionName("UniCNT_IMP", m_instance))
    , UniCNT_EXP(connectionName("UniCNT_EXP", m_instance))
    , m_programFolder(QDir(programFolder).absolutePath())
{
    UniCNT_PBAK = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName("UniCNT_PBAK", m_instance));
    UniCNT_PBAK.setDatabaseName(pathSettingsFile());
}

TDMD::~TDMD()
{
    uniQFind = QSqlQuery();
    const QString pbakName = UniCNT_PBAK.connectionName();
    UniCNT_PBAK.close();
    UniCNT_PBAK = QSqlDatabase();
    QSqlDatabase::removeDatabase(pbakName);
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
    F_RefCloud = ApplyHostedReferenceRule(param, SiteSettings::read(iniPath()));
    return param;
}

bool TDMD::openSection(const QString &section)
{
    return ConnectDB(section, connection(section), connectParam(section));
}

QString TDMD::Ini_Get_Text(const QString &file, const QString &section, const QString &key) const
{
    return ::Ini_Get_Text(file, section, key);
}

void TDMD::Ini_Save_Text(const QString &file, const QString &section, const QString &key, const QString &value) const
{
    ::Ini_Save_Text(file, section, key, value);
}

bool TDMD::PathExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

QString TDMD::Get_ComputerName()
{
    return QSysInfo::machineHostName();
}

bool TDMD::CheckTable_CMAN(const QString &table) const
{
    const QStringList tables = UniCNT_CMAN.database().tables();
    return tables.contains(table, Qt::CaseInsensitive);
}

void TDMD::SetUniQ(const QSqlDatabase &db, const QString &sql, QSqlQuery &query, bool putStatement, bool execute,
    const QVariantMap &params) const
{
    ::SetUniQ(db, sql, query, putStatement, execute, params);
}

QString TDMD::StrNullToZero(const QString &text)
{
    return ::StrNullToZero(text);
}
