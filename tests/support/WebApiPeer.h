#pragma once

#include "settings/TDBConnectParam.h"
#include "support/MailPeers.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>

// How the next request to the web API service fails.
enum class WebApiFailure { HttpError, ResCode, Broken };

// The project's web API test service (webapi_service.py) on 127.0.0.1 over
// HTTPS, its certificate from the test CA: the download, update and upload
// endpoints, one accepted access code, uploads kept, answers queued.
class WebApiPeer
{
public:
    WebApiPeer(const TestCa &ca, const QString &accessCode, PeerCertificate certificate = PeerCertificate::Trusted);
    ~WebApiPeer();
    WebApiPeer(const WebApiPeer &) = delete;
    WebApiPeer &operator=(const WebApiPeer &) = delete;

    // "https://127.0.0.1:PORT", the base address of a mailbox.
    QString baseUrl() const;

    // Queues an answer: a ZIP payload with one member of that name and content.
    void queueAnswer(const QString &transactionId, const QString &documentType, const QString &memberName,
        const QByteArray &content);
    // Queues a payload sent as it is (Base64 of raw).
    void queueRawPayload(const QString &transactionId, const QString &documentType, const QByteArray &raw);
    // Answers still waiting for download.
    int queued() const;

    // The upload requests received so far, in order, as sent.
    QList<QByteArray> uploads() const;
    // The update requests received so far, in order.
    QList<QJsonObject> updates() const;

    // The next request fails; with an endpoint ("download", "update",
    // "upload"), the next request to it.
    void failNext(WebApiFailure failure, const QString &endpoint = {}) const;
    // The next request is answered after that many seconds.
    void delayNext(double seconds) const;
    // The body of the next answer, sent as it is (an upload is still kept).
    void answerNext(const QByteArray &body) const;

private:
    void writeControl(const QString &name, const QByteArray &content) const;

    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
    int m_queued = 0;
};

// Names in section "Site" of the settings file the web API exchange
// database, the development sender account with its access code, and the CA
// file of the service's certificate.
void ConfigureWebApiSite(const QString &iniPath, const TDBConnectParam &exchangeDb, const QString &account,
    const QString &accessCode, const QString &caFile);

// Points the web API settings of a mailbox's ediuser row at a server and user.
void PointMailboxAtWebApi(const QSqlDatabase &db, const QString &box, const QString &server, const QString &user);

// The bytes of the first member of a ZIP archive and its name, read by
// Python's zipfile (not the route's own code).
QByteArray UnzipFirstMember(const QByteArray &archive, QString *memberName = nullptr);
