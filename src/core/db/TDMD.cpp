/*
 * Holds the connections of one program run. There are four MariaDB connections under unique names,
 * whose settings come from sections of cman.ini in the program folder, and a SQLite handle on
 * cmanpbak.db in that folder. openSection reads a section's settings through connectParam, which
 * also sets F_RefCloud, and passes them with the section's connection to ConnectDB. Most other
 * methods forward to free functions of the same name, passing the CMAN connection's database and,
 * for the login audit, the host name.
 */
#include "db/TDMD.h"

#include "db/QueryHelpers.h"
#include "db/Sql.h"
#include "db/SqliteConnection.h"
#include "exchange/MailSetting.h"
#include "manifest/LastEntryMarks.h"
#include "manifest/ManifestCopier.h"
#include "manifest/ManifestNumbering.h"
#include "settings/DBConnectSettings.h"
#include "settings/IniFile.h"
#include "settings/SiteSettings.h"
#include "settings/SiteTlsSettings.h"
#include "users/LoginAudit.h"

#include <QDir>
#include <QFileInfo>
#include <QSysInfo>

// The folder is made absolute once, against the current directory, so later changes of the working
// directory do not move the ini or database paths.
TDMD::TDMD(const QString &programFolder)
    : UniCNT_CMAN(UniqueConnectionName(QStringLiteral("UniCNT_CMAN")))
    , UniCNT_REF(UniqueConnectionName(QStringLiteral("UniCNT_REF")))
    , UniCNT_IMP(UniqueConnectionName(QStringLiteral("UniCNT_IMP")))
    , UniCNT_EXP(UniqueConnectionName(QStringLiteral("UniCNT_EXP")))
    , m_programFolder(QDir(programFolder).absolutePath())
{
    // The body runs after every member is set, so pathSettingsFile can already use
    // m_programFolder. addDatabase only registers the connection, and no file is opened here.
    UniCNT_PBAK
        = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), UniqueConnectionName(QStringLiteral("UniCNT_PBAK")));
    UniCNT_PBAK.setDatabaseName(pathSettingsFile());
}

TDMD::~TDMD()
{
    // The query and the handle are released first because Qt's removeDatabase expects no query or
    // QSqlDatabase copy to still use the connection. The name is saved before the handle is
    // cleared.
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
    // The match is exact and case-sensitive, so "cman" gives null.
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
    // F_RefCloud is overwritten on every call, so it reflects the section read last. The TLS
    // settings are applied only when the rule reports true.
    F_RefCloud = ApplyHostedReferenceRule(param, SiteSettings::read(iniPath()));
    if (F_RefCloud)
        SiteTlsSettings::read(iniPath()).applyToHostedReference(param);
    return param;
}

bool TDMD::openSection(const QString &section)
{
    // Settings are read afresh from cman.ini on each call.
    return ConnectDB(section, connection(section), connectParam(section));
}

QString TDMD::Ini_Get_Text(const QString &file, const QString &section, const QString &key) const
{
    // The :: prefix reaches the free function. Unqualified, the name would find this member and
    // call itself.
    return ::Ini_Get_Text(file, section, key);
}

void TDMD::Ini_Save_Text(const QString &file, const QString &section, const QString &key, const QString &value) const
{
    ::Ini_Save_Text(file, section, key, value);
}

bool TDMD::PathExists(const QString &path)
{
    // An empty path is refused up front. Otherwise the path must name an existing directory, not a
    // file.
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

int TDMD::Rec_Login(const QString &vUserName)
{
    // The audit row records the machine's host name as QSysInfo reports it.
    return ::Rec_Login(UniCNT_CMAN.database(), vUserName, Get_ComputerName());
}

void TDMD::Rec_LogOut(int vID, const QString &vUserName)
{
    ::Rec_LogOut(UniCNT_CMAN.database(), vID, vUserName, Get_ComputerName());
}

QString TDMD::GetNewRefNO(const QString &idbox)
{
    return ::GetNewRefNO(UniCNT_CMAN.database(), idbox);
}

void TDMD::CopyCmanHead(const QString &idrefno, const QString &idrefnoN, const QString &iduserpg)
{
    ::CopyCmanHead(UniCNT_CMAN.database(), idrefno, idrefnoN, iduserpg);
}

void TDMD::CopyCmanDetail(const QString &idrefno, const QString &iditem, const QString &idrefnoN,
    const QString &iditemN, const QString &iduserpg)
{
    ::CopyCmanDetail(UniCNT_CMAN.database(), idrefno, iditem, idrefnoN, iditemN, iduserpg);
}

void TDMD::CopyDGDtail(const QString &idrefno, const QString &iditem, const QString &idrefnoN, const QString &iditemN)
{
    ::CopyDGDtail(UniCNT_CMAN.database(), idrefno, iditem, idrefnoN, iditemN);
}

void TDMD::CopyCTDtail(const QString &idrefno, const QString &iditem, const QString &idrefnoN, const QString &iditemN)
{
    ::CopyCTDtail(UniCNT_CMAN.database(), idrefno, iditem, idrefnoN, iditemN);
}

void TDMD::AddLastCManDetail(const QString &idrefno)
{
    ::AddLastCManDetail(UniCNT_CMAN.database(), idrefno);
}

void TDMD::AddLastCTDetail(const QString &idrefno, const QString &iditem)
{
    ::AddLastCTDetail(UniCNT_CMAN.database(), idrefno, iditem);
}

void TDMD::AddLastDGDetail(const QString &idrefno, const QString &iditem)
{
    ::AddLastDGDetail(UniCNT_CMAN.database(), idrefno, iditem);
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

void TDMD::GetMailSetting(const QString &aBOX, TPOP3Param &POP3Param, TSMTPParam &SMTPParam)
{
    ::GetMailSetting(UniCNT_CMAN.database(), aBOX, POP3Param, SMTPParam);
}
