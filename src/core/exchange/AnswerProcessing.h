#pragma once

#include "documents/TCusresMSG.h"
#include "documents/TfrmCusresXml.h"

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <memory>

struct AnswerProcessingJob
{
    QString receiveFolder; // RC, made by PrepareReceiveFolder
    QString userLogin; // iduserpg of the log rows
    QString box; // idbox of the log rows
    // idxmltype of an error document's log row: the document type of the web
    // API download that brought the file, else of the last web API exchange
    // (empty before any).
    QString documentType;
    QHash<QString, QString> downloadTypes; // file name -> document type of its download
    qint64 maxBytes = TfrmCusresXml::defaultMaxBytes; // larger files are malformed
};

enum class AnswerFileKind {
    Answers, // holds at least one of CMAA, CMAR, CAMA, CAMR
    ErrorDocument, // a customs error document
    NoAnswer, // none of the four: stays in RC
    Malformed, // cannot be read
    Vanished, // gone before it was read (another run took it)
};

enum class AnswerFilePlace { Backup, Error, Deleted, Left };

// One answer of a file and what it wrote.
struct AppliedAnswer
{
    TCusresMSG record;
    QString status; // "A" or "E"
    bool manifestFound = false; // false: nothing was written for it
};

struct AnswerFileOutcome
{
    QString fileName;
    AnswerFileKind kind = AnswerFileKind::NoAnswer;
    QList<AppliedAnswer> answers; // Answers: the four types, in file order
    QString referenceNo; // ErrorDocument: the manifest it names
    QString errorText; // ErrorDocument: "XML FORMAT ERROR", "PKI ERROR", ...
    bool manifestFound = false; // ErrorDocument
    bool repeated = false; // applied by an earlier run that ended before moving it: only moved now
    bool dealtWith = false;
    AnswerFilePlace place = AnswerFilePlace::Left;
    QString finalPath; // Backup and Error: where the file went
    QString reason; // Malformed, or why the file could not be moved
};

// Whether content is a customs error document: it holds "ErrorMessage>" or
// a trading-partner error code.
bool IsErrorDocument(const QByteArray &content);
// The reference number an error document names: the characters after its
// first "<ReferenceNo>", up to 13 and not beyond the end of their line;
// empty when it names none.
QString ErrorDocumentReference(const QByteArray &content);

// One run over the receive folder: every "*.xml" file of RC, from the last
// by name to the first. A customs error document (holding "ErrorMessage>"
// or a trading-partner error) sets its manifest to "E" with an xmlrec and a
// cusresrec row and goes to RC/ERR, or is deleted when its manifest is
// unknown. Otherwise each CMAA, CMAR, CAMA and CAMR answer of a known
// manifest moves its statuses and gets its cusresrec row, and the file goes
// to RC/BAK as name + ".bak", replacing an older one; a file with none of the
// four stays. A file that cannot be read goes to RC/ERR with an xmlrec row
// naming the reason and the run goes on.
//
// The changes of one file are one unit of work, and the file is moved only
// after it committed. Every cusresrec row carries the key of its file (a hash
// of name and content) and its place in it: a file found in RC whose key is
// recorded was applied by a run that ended before moving it, and is only
// moved now. So a killed run leaves each file either applied (and moved, or
// moved by the next run) or untouched in RC.
//
// Uses db from the calling thread only; a worker thread passes a connection
// of its own. Throws DatabaseError when the database fails (the file at hand
// stays in RC, unapplied) and FileError when RC cannot be listed.
class AnswerProcessing
{
public:
    struct Callbacks
    {
        std::function<void(int done, int total)> progress;
        std::function<void(const AnswerFileOutcome &)> fileHandled;
        // The web API accept mark for a file that answered a known manifest,
        // after its changes committed.
        std::function<void(const QString &fileName)> acceptMark;
    };

    AnswerProcessing(const QSqlDatabase &db, AnswerProcessingJob job, Callbacks callbacks = {});
    ~AnswerProcessing();
    AnswerProcessing(const AnswerProcessing &) = delete;
    AnswerProcessing &operator=(const AnswerProcessing &) = delete;

    // The outcomes in the order of handling.
    QList<AnswerFileOutcome> run();
    // One file of RC, by name.
    AnswerFileOutcome processFile(const QString &fileName);

    // The item an answer names: ItemNumber cut to 4 characters, a whole
    // number written with four digits ("3" gives "0003").
    static QString itemKey(const QString &itemNumber);

private:
    class Statements;

    void applyAnswers(const QString &key, AnswerFileOutcome &outcome);
    void applyErrorDocument(const QString &key, const QByteArray &content, AnswerFileOutcome &outcome);
    void malformed(const QString &reason, AnswerFileOutcome &outcome);
    void moveTo(const QString &folder, const QString &name, AnswerFilePlace place, AnswerFileOutcome &outcome);
    QString pathOf(const QString &fileName) const;

    QSqlDatabase m_db;
    AnswerProcessingJob m_job;
    Callbacks m_callbacks;
    std::unique_ptr<Statements> m_statements;
};
