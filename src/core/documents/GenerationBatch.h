#pragma once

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

// The manifests the generation window offers: those of the mailbox (cancel
// mode: only accepted ones) that are not chosen yet. Values are bound.
struct GenerationList
{
    QString sql;
    QVariantMap params;
};
GenerationList GenerationListStatement(const QString &box, bool cancelMode, const QStringList &chosen);

// Writes the customs documents of the chosen manifests, in list order: the
// manifest document with status "W" and the run's date and time, or in cancel
// mode the cancellation with cancellation status "W" on the manifest and its
// items. A manifest without items gets no file and keeps its status. An error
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

    // The documents written, named by the stored reference numbers.
    const QList<GeneratedFile> &files() const { return m_files; }
    // Manifests that were skipped for having no items.
    const QStringList &withoutItems() const { return m_withoutItems; }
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
    QString writeEnvelope(
        const QString &xmlPath, const QString &action, const QString &refno, const Mailbox &mailbox) const;
    int progressTotal(const QStringList &refnos) const;

    QSqlDatabase m_db;
    GenerationSettings m_settings;
    QList<GeneratedFile> m_files;
    QStringList m_withoutItems;
    QString m_runDate;
    QString m_runTime;
};
