#pragma once

#include <QSqlDatabase>
#include <QString>
#include <memory>

// The one place that writes the status of a manifest and of its items
// (idstatus of cmanhead and cmandetail, idcancelitem for cancellations).
// Each change is a named transition; callers run it inside their own unit of
// work. The statements are prepared on first use and kept for the object's
// life, so a run of many answers prepares each once.
class ManifestStatus
{
public:
    // The letters of idstatus.
    static const QString Entered; // "N": entered or changed since it was last generated
    static const QString Generated; // "W": its document is written and waits for an answer
    static const QString Accepted; // "A": customs accepted it
    static const QString Rejected; // "E": customs rejected it, or its mail came back as an error

    // What an answer of customs gives the header besides its status.
    struct Answer
    {
        QString documentNo;
        QString receivedControlNo;
        QString date; // yyyy/MM/dd
        QString time; // HH:mm:ss
    };

    explicit ManifestStatus(const QSqlDatabase &db);
    ~ManifestStatus();
    ManifestStatus(const ManifestStatus &) = delete;
    ManifestStatus &operator=(const ManifestStatus &) = delete;

    // Saved, copied or imported in the editors: the header and all its items are entered.
    void entered(const QString &refNo);
    // One item saved, copied or imported, or sent back to the clerk by an answer.
    void itemEntered(const QString &refNo, const QString &item);
    // The document was written in the run of that date and time (idgdate, idgtime, as DateTexts stores them).
    void generated(const QString &refNo, const QString &date, const QString &time);
    // An answer of customs: the header takes the status and the answer's values.
    void accepted(const QString &refNo, const Answer &answer);
    void rejected(const QString &refNo, const Answer &answer);
    // Every item, or one item, accepted with the header.
    void itemsAccepted(const QString &refNo);
    void itemAccepted(const QString &refNo, const QString &item);
    // An answer that rejects the manifest without values (an error document).
    void rejected(const QString &refNo);
    // A mail that came back as an error for the manifest.
    void error(const QString &refNo);
    // The cancellation of the manifest was written: it waits for an answer ("W" in idcancelitem).
    void cancellationGenerated(const QString &refNo);
    // The answer to a cancellation: Accepted or Rejected on the header and every item.
    void cancelled(const QString &refNo, const QString &status);

private:
    class Statements;
    Statements &statements();
    void answered(const QString &refNo, const QString &status, const Answer &answer);

    QSqlDatabase m_db;
    std::unique_ptr<Statements> m_statements;
};
