#pragma once

#include "db/DbConnection.h"
#include "exchange/TWebapi_DownloadResponse.h"
#include "exchange/TWebapi_UploadXML.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

class WebApiHttp;

// What the web API route needs besides the files.
struct WebApiJob
{
    QString iniPath; // Site values: accounts, access codes, CA file, the exchange database
    QString programFolder; // its ZIP folder holds upload archives while they are sent
    QString userLogin; // iduserpg of the log rows
    QString box; // the mailbox: its ediuser row names the web API server and account
    QString receiveFolder; // answers are extracted here (made by PrepareReceiveFolder)
    int timeoutSeconds = 0; // limit of one request to the service; 0: the Site's
};

// How the upload of one file went.
struct WebApiUploadOutcome
{
    bool accepted = false; // res_code "00": logged and moved to the back-up folder (even when a later
                           // object of the answer refused it: message says so)
    QString transactionId;
    QString backupPath;
    QString message; // why it was not accepted
};

// What one receive brought.
struct WebApiReceipt
{
    int downloaded = 0; // payloads stored in the download log
    QStringList extracted; // answer files written into the receive folder
    // Transaction ids (at most 255 characters of each) of the payloads refused
    // on their own, each logged in xmlrec with its reason: values the download
    // log cannot hold, a member name that is no sound file name (see
    // MemberNameProblem; at most maxMemberNameLength characters, printable
    // ASCII and Thai), an archive that cannot be read, or an answer that
    // cannot be written in the receive folder.
    QStringList refused;
};

// A condition on freferenceno with its bound values.
struct WebApiCondition
{
    QString sql;
    QVariantMap params;
};

// The web API route of "Send" and "Receive": a mailbox whose ediuser row
// names a web API server and one of the site's two sender accounts uploads
// its signed files to the message-handling service and downloads the
// answers, logged in the web API exchange database (section "Site"), which
// the route connects to on first use. Works on the caller's manifest
// database connection and its own exchange one, so a worker thread can run
// it; everything on that thread. Failures throw CoreError subclasses.
class WebApiRoute
{
public:
    struct Callbacks
    {
        std::function<void(const QString &)> status; // the texts of the status pane
    };

    WebApiRoute(const QSqlDatabase &manifestDb, const WebApiJob &job, Callbacks callbacks = {});
    ~WebApiRoute();
    WebApiRoute(const WebApiRoute &) = delete;
    WebApiRoute &operator=(const WebApiRoute &) = delete;

    // Uploads file when the mailbox has a web API route (true), whatever the
    // upload's outcome, which lastUpload() tells. The subject is the one
    // built for the web API route; it gives the sender and receiver ids.
    bool Webapi_SEND(
        const QString &file, const QString &subject, const QString &referenceNo, const QString &documentType);
    const WebApiUploadOutcome &lastUpload() const { return m_lastUpload; }
    // Downloads and extracts the answers of documentType when the mailbox
    // has a web API route (true); lastReceipt() tells what came. The caller
    // then runs the receive-folder processing, which gives each handled
    // file its accept mark and purges the log (webApiMode() is set).
    bool Webapi_RECEIVE(const QString &documentType);
    const WebApiReceipt &lastReceipt() const { return m_lastReceipt; }
    bool webApiMode() const { return m_webApiMode; }

    // Reads the mailbox's web API settings and forms the endpoints; whether
    // the mailbox has a server. Only "CMAN" and "CANMAN" have a route.
    bool Webapi_GetLoginServer(const QString &documentType);
    // The manifest database when the document type has a route.
    std::optional<QSqlDatabase> Webapi_FindDBConnection() const;
    // Whether the mailbox's user name is one of the site's sender accounts;
    // sets the access code.
    bool Webapi_GetAccessCode();
    // Asks for the waiting answers; each payload is stored in the download
    // log, then reported downloaded to the service; one whose values the log
    // cannot hold is refused instead, and reported downloaded too. Whether
    // payloads were announced. A response that cannot be read (see
    // WebApiReply) or a res_code other than "00" throws NetworkError with
    // nothing stored.
    bool Webapi_Download();
    // The naming pass, then (when it named rows) the extraction of the
    // answers of local manifests into the receive folder; their paths. A
    // payload whose names are unsound, whose archive cannot be read or whose
    // answer cannot be written is refused, and the others go on.
    QStringList Webapi_GetRefnoAndFile();
    // Uploads file; once the service accepted it, logs it (send_webapi,
    // xmlrec "send") and moves it to its folder's BAK. A refusal, a network
    // failure or a response that cannot be read throws NetworkError and
    // leaves the file where it was, unlogged. A signed file that is a
    // symbolic link is not uploaded (FileError). The log keeps the access
    // code masked, as the download log does.
    void Webapi_Upload(const QString &file, const QString &referenceNo);
    // The accept mark of an extracted file's rows.
    void Webapi_UpAcceptfile(const QString &extractedFileName);
    // The purge: deletes download-log rows whose transaction id begins with
    // a date more than 7 days back, or that were downloaded more than 7 days
    // back; the number of rows deleted.
    int Webapi_Updatestatus();
    // Whether cmanhead has the reference number (a blank one has none).
    bool Webapi_CheckRefno(const QString &referenceNo) const;
    // freferenceno begins with the id of one of the mailboxes of ediuser.
    WebApiCondition Webapi_GetMailBOX() const;
    // "yyyymmddhhnnsszzz" of Clock::now().
    static QString Webapi_GetTimeStamp();

    QString accessCode() const { return m_accessCode; }
    QString uploadUrl() const { return m_uploadUrl; }
    QString downloadUrl() const { return m_downloadUrl; }
    QString updateUrl() const { return m_updateUrl; }
    QString senderPartnerId() const { return m_senderPartnerId; }
    QString receiptPartnerId() const { return m_receiptPartnerId; }

    // Largest answer file taken from a payload.
    static constexpr qint64 maxAnswerBytes = 64 * 1024 * 1024;

private:
    void status(const QString &text) const;
    QSqlDatabase exchangeDb();
    WebApiHttp &http();
    void storeDownloaded(const QList<TWebapi_DownloadResponse> &payloads);
    void logAccepted(const TWebapi_UploadXML &record, const QString &file, const QString &referenceNo);
    // Logs a refused payload with the reason (xmlrec), reports it and, when
    // it was stored, gives its row the mark that keeps both passes off it.
    // The detail is shown instead of the reason when there is one.
    void refuse(const QString &transactionId, const QString &referenceNo, const QString &reason,
        const QString &detail = {}, bool stored = true);

    QSqlDatabase m_db;
    WebApiJob m_job;
    Callbacks m_callbacks;
    std::unique_ptr<DbConnection> m_exchange;
    std::unique_ptr<WebApiHttp> m_http;
    bool m_webApiMode = false;
    QString m_docType;
    QString m_server;
    QString m_user;
    QString m_password;
    QString m_accessCode;
    QString m_downloadUrl;
    QString m_updateUrl;
    QString m_uploadUrl;
    QString m_senderPartnerId;
    QString m_receiptPartnerId;
    WebApiUploadOutcome m_lastUpload;
    WebApiReceipt m_lastReceipt;
};
