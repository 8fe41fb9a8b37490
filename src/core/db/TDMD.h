#pragma once

#include "db/DbConnection.h"
#include "exchange/TPOP3Param.h"
#include "exchange/TSMTPParam.h"
#include "settings/TDBConnectParam.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The shared data module: owns every database connection of one program run
// and offers the services the windows share.
class TDMD
{
public:
    // programFolder holds cman.ini, the path-settings database, tmp, RES, ZIP and RPT.
    explicit TDMD(const QString &programFolder);
    ~TDMD();
    TDMD(const TDMD &) = delete;
    TDMD &operator=(const TDMD &) = delete;

    // The four MariaDB connections in the order they are opened.
    static const QStringList &sectionNames();

    QString programFolder() const { return m_programFolder; }
    QString iniPath() const;
    QString pathSettingsFile() const;

    // The connection of a section ("CMAN", "REF", "IMP", "EXP"); null for any other name.
    DbConnection *connection(const QString &section);

    // Settings of a section as they will be used: read from cman.ini, with the
    // hosted reference rule applied (which sets F_RefCloud).
    TDBConnectParam connectParam(const QString &section);
    // Reads the section's settings and opens its connection; false when it cannot be opened.
    bool openSection(const QString &section);

    QString Ini_Get_Text(const QString &file, const QString &section, const QString &key) const;
    void Ini_Save_Text(const QString &file, const QString &section, const QString &key, const QString &value) const;
    static bool PathExists(const QString &path);
    static QString Get_ComputerName();
    // Whether the manifest database has the table, compared without regard to case.
    bool CheckTable_CMAN(const QString &table) const;
    // Login audit in loginrec: the new row's ID, or -1 without the table.
    int Rec_Login(const QString &vUserName);
    void Rec_LogOut(int vID, const QString &vUserName);
    // Numbering, copies and last-entry marks on the manifest database.
    QString GetNewRefNO(const QString &idbox);
    void CopyCmanHead(const QString &idrefno, const QString &idrefnoN, const QString &iduserpg);
    void CopyCmanDetail(const QString &idrefno, const QString &iditem, const QString &idrefnoN, const QString &iditemN,
        const QString &iduserpg);
    void CopyDGDtail(const QString &idrefno, const QString &iditem, const QString &idrefnoN, const QString &iditemN);
    void CopyCTDtail(const QString &idrefno, const QString &iditem, const QString &idrefnoN, const QString &iditemN);
    void AddLastCManDetail(const QString &idrefno);
    void AddLastCTDetail(const QString &idrefno, const QString &iditem);
    void AddLastDGDetail(const QString &idrefno, const QString &iditem);
    // The mail accounts of mailbox aBOX; without its ediuser row both records stay as they were.
    void GetMailSetting(const QString &aBOX, TPOP3Param &POP3Param, TSMTPParam &SMTPParam);

    void SetUniQ(const QSqlDatabase &db, const QString &sql, QSqlQuery &query, bool putStatement, bool execute,
        const QVariantMap &params = {}) const;
    static QString StrNullToZero(const QString &text);

    DbConnection UniCNT_CMAN;
    DbConnection UniCNT_REF;
    DbConnection UniCNT_IMP;
    DbConnection UniCNT_EXP;
    // Local path-settings database (SQLite), opened on first use.
    QSqlDatabase UniCNT_PBAK;
    QSqlQuery uniQFind;
    bool F_RefCloud = false;

private:
    QString m_programFolder;
};
