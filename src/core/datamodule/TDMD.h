#pragma once

#include "db/DbConnection.h"
#include "exchange/MailExchange.h"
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

    static bool PathExists(const QString &path);
    static QString Get_ComputerName();
    // Whether the manifest database has the table, compared without regard to case.
    bool CheckTable_CMAN(const QString &table) const;

    // What a send or receive run of the user and mailbox needs: the manifest
    // database, the settings file and the mailbox's mail settings from its
    // ediuser row. Throws DatabaseError.
    ExchangeJob exchangeJob(const QString &userLogin, const QString &box);

    DbConnection UniCNT_CMAN;
    DbConnection UniCNT_REF;
    DbConnection UniCNT_IMP;
    DbConnection UniCNT_EXP;
    QSqlQuery uniQFind;
    bool F_RefCloud = false;

private:
    QString m_programFolder;
};
