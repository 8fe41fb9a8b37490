#pragma once

#include "db/RecordSelection.h"
#include "print/PrintVariant.h"
#include "print/ReportData.h"
#include "print/ReportRenderer.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <vector>

// What one print reads: the report data of its manifests in the order chosen
// and the variables.
struct ReportPrintData
{
    std::vector<ReportData> manifests;
    ReportVariables variables;
};

// The prints of one mailbox: their templates in the folder RPT of the program
// folder, their data from the manifest database, FTPAGE/PGINFO from cman.ini.
class ReportPrint
{
public:
    // The manifests of the mailbox a group print chooses from, newest first;
    // only the grid's columns are read, as every refill reads them all.
    static SelectionSource selection(const QString &box);

    ReportPrint(const QSqlDatabase &db, const QString &programFolder, const QString &iniPath, const QString &box);

    QString templatePath(const PrintVariant &variant) const;
    // The data of the manifests refNos for variant; FTPAGE/PGINFO is written
    // back to cman.ini. Throws InputError naming a reference number that is not
    // a manifest of the mailbox, DatabaseError, FileError.
    ReportPrintData read(const PrintVariant &variant, const QStringList &refNos) const;
    // The template of variant filled with each manifest of refNos, in order.
    // The template is read first: a missing or broken one throws FileError
    // naming the file before anything else is read or written. No reference
    // numbers give no reports and read nothing.
    QList<FilledReport> fill(const PrintVariant &variant, const QStringList &refNos) const;

private:
    QSqlDatabase m_db;
    QString m_programFolder;
    QString m_iniPath;
    QString m_box;
};
