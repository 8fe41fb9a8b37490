#pragma once

#include "documents/MailHostMarks.h"
#include "exchange/AnswerProcessing.h"
#include "exchange/AnswerSubject.h"
#include "exchange/MailEndpoint.h"
#include "exchange/TPOP3Param.h"
#include "exchange/TSMTPParam.h"
#include "settings/TDBConnectParam.h"

#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class WebApiRoute;

// What sending or receiving needs besides the files: the account, the
// mailbox's mail settings and where answers go.
struct ExchangeJob
{
    TDBConnectParam dbParam; // manifest database, for a run on a connection of its own
    QString iniPath;
    QString programFolder; // its ZIP folder holds web API upload archives while they are sent
    QString userLogin; // iduserpg of the log rows; the test account chooses the test identifiers
    QString box;
    TPOP3Param pop3;
    TSMTPParam smtp;
    int receiverIndex = 0; // receiving party, -1 for none
    QString receiveFolder; // made by PrepareReceiveFolder
    bool notCheckMail = false;
    bool webApiMode = false; // the last exchange went by the web API: processing gives accept marks and purges
    QString webApiDocumentType; // of the last exchange by the web API route, empty before any
    QHash<QString, QString> webApiAnswerTypes; // answer file name -> document type of the download that brought it
};

struct SentFile
{
    QString path; // the signed file as picked
    QString referenceNo;
    bool sent = false;
    QString backupPath; // where the mailed file went
    QString message; // why it was not sent
    QString detail; // what the server said, where it said more
    QString route; // webApiRoute() or mailRoute(): the route of the last attempt
    QString webApiDocumentType; // set when it took the web API route

    static QString webApiRoute() { return QStringLiteral("web API"); }
    static QString mailRoute() { return QStringLiteral("mail"); }
    // Why it was not sent, with what the server said.
    QString reason() const { return detail.isEmpty() ? message : message + QStringLiteral(": ") + detail; }
};

struct ReceivedMessage
{
    int number = 0; // on the server
    AnswerKind kind = AnswerKind::None;
    QString referenceNo;
    bool removed = false; // stored (or kept aside), logged and marked for deletion
    QStringList storedFiles;
    QString keptAside; // not trusted as an answer: the file in the quarantine folder that holds it
    QString reason; // why it was kept aside, as logged
    QString message; // why it stays on the server, when it could not be handled
};

struct ReceiveReport
{
    bool mailboxRead = false; // the POP3 step ran to its end
    QString error; // why it did not
    int onServer = 0; // the messages the server listed, whatever count it claimed
    QList<ReceivedMessage> messages;
    QString quarantineFolder; // where mails not trusted as answers are kept aside
    bool answersArrived = false;
    QStringList webApiAnswers; // answer files the web API route extracted into the receive folder
    QString webApiError; // why the web API step failed; the mailbox step still ran
    bool webApiMode = false; // the mailbox has a web API route
    QString webApiDocumentType; // of the last download by the web API route
    QHash<QString, QString> webApiAnswerTypes; // file name -> document type of the download that brought it

    // "<n> mail(s) kept aside in <folder>: <reason>; <reason>...", empty when
    // no mail was kept aside.
    QString keptAsideText() const;
};

// "Send" and "Receive": the web API route when the mailbox has one, else
// the e-mail route. The status texts are the ones
// the window shows in its status pane; they arrive through the callbacks on
// the calling thread.
class MailExchange
{
public:
    struct Callbacks
    {
        std::function<void(const QString &)> status;
        std::function<void(int done, int total)> progress;
        std::function<void(const QString &path)> fileStarted;
    };

    // db: the manifest database, used from the calling thread only.
    MailExchange(const QSqlDatabase &db, const ExchangeJob &job, Callbacks callbacks = {});

    // Sends each signed file in order: uploaded when the mailbox has a web
    // API route, else mailed over one connection kept while it serves. A
    // file sent moves to the back-up folder and gets its "send" row; a file
    // that could not be sent stays where it was.
    QList<SentFile> send(const QStringList &signedFiles);
    // Downloads the answers of the web API route into the receive folder,
    // then reads the POP3 mailbox (unless switched off): answers are stored
    // in the receive folder and logged, mails not trusted as answers are
    // kept aside in the quarantine folder of the program folder and logged;
    // a mail is deleted from the server only when it was stored or kept
    // aside and logged, and the session ended normally.
    ReceiveReport receive();
    // One run of the answer processing over the receive folder. An error
    // document is logged with the document type of its download, else of
    // the last web API exchange; after a web API exchange (webApiMode) each
    // handled answer gets its accept mark and the download log is purged.
    QList<AnswerFileOutcome> process(AnswerProcessing::Callbacks callbacks = {});

    // Largest mail read from the server.
    static constexpr qint64 maxMailBytes = 64 * 1024 * 1024;
    // Answers are made durable and logged this many mails at a time.
    static constexpr qsizetype commitEvery = 250;

private:
    enum class MailService { Smtp, Pop3 };

    void status(const QString &text) const;
    // Where the mailbox's mail goes out or comes in: its server and account,
    // implicit TLS when the host marks say so, and from the site the CA file,
    // whether the host may be spoken to in clear and the session's time limit,
    // counted from now.
    MailEndpoint mailEndpoint(MailService service, const MailHostMarks &marks) const;
    std::unique_ptr<WebApiRoute> webApiRoute() const;

    QSqlDatabase m_db;
    ExchangeJob m_job;
    Callbacks m_callbacks;
};
