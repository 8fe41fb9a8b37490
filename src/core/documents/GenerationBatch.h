#pragma once

#include "db/ColumnLayout.h"
#include "documents/GenerationSettings.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>

struct GeneratedFile
{
    QString refno;
    QString xmlPath;
    QString jsonPath; // empty without envelope
};

// One thing wrong with the document of a chosen manifest.
struct GenerationProblem
{
    QString refno;
    QString item; // the item number; empty for the header and the file
    QString element; // as in the document, below its item: "TotalNetWeightInfo/UnitCode"
    QString reason;

    // The field of the editors that holds the element's value ("Net Weight
    // unit"); empty for an element no one field holds.
    QString field() const;
    // "item 0002, Net Weight unit (TotalNetWeightInfo/UnitCode): is empty ..."
    QString text() const;
    bool operator==(const GenerationProblem &) const = default;
};

// What a generation run did.
struct GenerationReport
{
    bool cancelMode = false;
    bool allowProblems = false;
    QList<GeneratedFile> files; // the documents written, named by the stored reference numbers
    QStringList withoutItems; // skipped for having no items
    QStringList refused; // not written: their documents would not pass the check
    // The problems of every document of the run, refused or (problems
    // allowed) written, in the order of the run.
    QList<GenerationProblem> problems;

    // In one line: "2 manifest(s) written, 1 refused for problems, 1 without
    // items skipped".
    QString summary() const;
    // The manifests that have problems, in the order of the run.
    QStringList manifestsWithProblems() const;
    // The problems of one manifest.
    QList<GenerationProblem> problemsOf(const QString &refno) const;
    // Each manifest not written, or written with problems, with why, a line
    // each and its problems indented below it.
    QStringList lines() const;
};

// The manifests the generation window offers: those of the mailbox (cancel
// mode: only accepted ones) that are not chosen yet. Values are bound.
struct GenerationList
{
    QString sql;
    QVariantMap params;
};
GenerationList GenerationListStatement(const QString &box, bool cancelMode, const QStringList &chosen);
// The generation window's grid of that list.
QList<GridColumnSpec> GenerationListColumns();

// Writes the customs documents of the chosen manifests, in list order: the
// manifest document with status "W" and the run's date and time, or in cancel
// mode the cancellation with cancellation status "W" on the manifest and its
// items. A manifest without items gets no file and keeps its status. Each
// document is written into a staging folder inside the output folder and
// checked there as DocumentCheck checks a file; one that would not pass is
// refused (no file, old status) unless the settings allow problems, and its
// problems are listed either way. An error
// ends the run at the manifest in progress: the ones before keep their files
// and new statuses (see files()), the one in progress keeps its old status and
// gets no file. Marks and statuses are written in units of work that run again
// when another session wins a conflict; a document is written once.
class GenerationBatch
{
public:
    // Called while the rows of a manifest are being read: it must not use the
    // connection.
    using Progress = std::function<void(int done, int total)>;

    GenerationBatch(const QSqlDatabase &db, GenerationSettings settings);

    // Nothing happens for an empty list or an empty folder; a folder that does
    // not exist throws InputError "ไม่พบโฟล์เดอร์ปลายทาง". Before anything is
    // written, reference numbers not in the mailbox and numbers that cannot
    // name a file are refused (InputError). The manifests are taken by their
    // numbers as stored, each once: the database compares without regard to
    // letter case and trailing blanks.
    void run(const QStringList &refnos, const Progress &progress = {});

    // What the last run did; also what was done before an error ended it.
    const GenerationReport &report() const { return m_report; }
    const QList<GeneratedFile> &files() const { return m_report.files; }
    const QStringList &withoutItems() const { return m_report.withoutItems; }
    // Date and time stamped on every manifest of the last run (idgdate, idgtime).
    QString runDate() const { return m_runDate; }
    QString runTime() const { return m_runTime; }

    static QString folderMissingMessage();

private:
    struct Mailbox;
    struct Statements;
    struct Step;

    QStringList storedRefnos(const QStringList &refnos) const;
    void generate(const QString &refno, const Mailbox &mailbox, Statements &statements, Step &step);
    void cancel(const QString &refno, const Mailbox &mailbox, Step &step);
    bool passes(const QString &refno, const QString &stagedPath, const QStringList &itemNumbers);
    QString publish(const QString &stagedPath) const;
    QString writeEnvelope(
        const QString &xmlPath, const QString &action, const QString &refno, const Mailbox &mailbox) const;
    int progressTotal(const QStringList &refnos) const;

    QSqlDatabase m_db;
    GenerationSettings m_settings;
    GenerationReport m_report;
    QString m_staging; // folder of the documents being checked, inside the output folder
    QString m_runDate;
    QString m_runTime;
};
