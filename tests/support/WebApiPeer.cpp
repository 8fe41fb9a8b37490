/*
 * Runs webapi_service.py as a local HTTPS peer and deals with it only through files in its own
 * temporary folder: queued answers under queue/, the control files fail-next, fail-endpoint and
 * answer-next, and the uploads/ folder and updates.jsonl file in which the received requests are
 * read back. Every file is written under a .tmp name and then renamed, so it appears under its own
 * name only once complete. The free functions point the program's settings file and a mailbox row
 * at such a peer, and UnzipFirstMember reads an archive with Python's zipfile.
 */
#include "support/WebApiPeer.h"

#include "support/LocalPeerTools.h"

#include "db/Sql.h"
#include "settings/IniFile.h"
#include "settings/WritePrivateFile.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <stdexcept>

namespace {

// The old file is removed first because QFile::rename does not replace an existing target; a
// failed write or rename throws.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path + QStringLiteral(".tmp"));
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        throw std::runtime_error("cannot write " + path.toStdString());
    file.close();
    QFile::remove(path);
    if (!QFile::rename(path + QStringLiteral(".tmp"), path))
        throw std::runtime_error("cannot write " + path.toStdString());
}

// A line that is not a JSON object throws with the parser's message.
QJsonObject readObject(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (!document.isObject())
        throw std::runtime_error(
            "the service kept a request that is no JSON object: " + error.errorString().toStdString());
    return document.object();
}

} // namespace

WebApiPeer::WebApiPeer(const TestCa &ca, const QString &accessCode, PeerCertificate certificate)
{
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
    // The certificate choice picks the stem of the certificate and key file names taken from the
    // test CA.
    const QString stem = certificateStem(certificate);
    // Only the owner reads it: an argument would show the code to every local user.
    const QString codeFile = m_dir.filePath(QStringLiteral("access-codes"));
    WritePrivateFile(codeFile, accessCode.toUtf8() + '\n', QStringLiteral("access code file"));
    // m_port takes the first value that startScript returns for "port".
    m_port = LocalPeerTools::startScript(m_process, QStringLiteral("webapi_service.py"),
        { QStringLiteral("--folder"), m_dir.path(), QStringLiteral("--cert"),
            ca.file(stem + QStringLiteral("-cert.pem")), QStringLiteral("--key"),
            ca.file(stem + QStringLiteral("-key.pem")), QStringLiteral("--access-code-file"), codeFile },
        QStringLiteral("port"))
                 .value(0);
}

WebApiPeer::~WebApiPeer()
{
    // The service is stopped together with the peer.
    LocalPeerTools::stopScript(m_process);
}

QString WebApiPeer::baseUrl() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(m_port);
}

void WebApiPeer::queueAnswer(
    const QString &transactionId, const QString &documentType, const QString &memberName, const QByteArray &content)
{
    // The content travels as Base64 text because a JSON string holds no raw bytes.
    const QJsonObject item { { QStringLiteral("transactionId"), transactionId },
        { QStringLiteral("documentType"), documentType }, { QStringLiteral("member"), memberName },
        { QStringLiteral("content"), QString::fromLatin1(content.toBase64()) } };
    // ++m_queued numbers the files from 1, padded to six digits: the first is queue/000001.json,
    // so sorting by name gives the order of queueing.
    writeFile(m_dir.filePath(QStringLiteral("queue/%1.json").arg(++m_queued, 6, 10, QLatin1Char('0'))),
        QJsonDocument(item).toJson(QJsonDocument::Compact));
}

void WebApiPeer::queueRawPayload(const QString &transactionId, const QString &documentType, const QByteArray &raw)
{
    const QJsonObject item { { QStringLiteral("transactionId"), transactionId },
        { QStringLiteral("documentType"), documentType },
        { QStringLiteral("raw"), QString::fromLatin1(raw.toBase64()) } };
    // It shares the counter with queueAnswer, so both kinds of answer fall into a single numbered
    // sequence.
    writeFile(m_dir.filePath(QStringLiteral("queue/%1.json").arg(++m_queued, 6, 10, QLatin1Char('0'))),
        QJsonDocument(item).toJson(QJsonDocument::Compact));
}

int WebApiPeer::queued() const
{
    // A missing queue folder gives 0.
    return int(
        QDir(m_dir.filePath(QStringLiteral("queue"))).entryList({ QStringLiteral("*.json") }, QDir::Files).size());
}

QList<QByteArray> WebApiPeer::uploads() const
{
    QList<QByteArray> result;
    const QDir dir(m_dir.filePath(QStringLiteral("uploads")));
    // QDir::Name sorts the uploads by file name; a missing folder gives an empty list, and an
    // unreadable file throws.
    for (const QString &name : dir.entryList({ QStringLiteral("*.json") }, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read the upload " + name.toStdString());
        result << file.readAll();
    }
    return result;
}

QList<QJsonObject> WebApiPeer::updates() const
{
    QList<QJsonObject> result;
    QFile file(m_dir.filePath(QStringLiteral("updates.jsonl")));
    if (!file.open(QIODevice::ReadOnly))
        return result;
    // One JSON object a line; blank lines, such as the one after the last line break, are skipped.
    for (const QByteArray &line : file.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            result << readObject(line);
    return result;
}

void WebApiPeer::failNext(WebApiFailure failure, const QString &endpoint) const
{
    // fail-endpoint is written before fail-next, so it is already in place when the failure
    // appears; an empty endpoint leaves any earlier fail-endpoint file untouched.
    if (!endpoint.isEmpty())
        writeControl(QStringLiteral("fail-endpoint"), endpoint.toUtf8());
    switch (failure) {
    case WebApiFailure::HttpError:
        return writeControl(QStringLiteral("fail-next"), "http");
    case WebApiFailure::ResCode:
        return writeControl(QStringLiteral("fail-next"), "rescode");
    case WebApiFailure::Broken:
        return writeControl(QStringLiteral("fail-next"), "broken");
    }
}

void WebApiPeer::delayNext(double seconds) const
{
    // It writes to the same fail-next file as failNext, so a delay replaces a pending failure and
    // the other way round; 1.5 is written as "slow 1.5".
    writeControl(QStringLiteral("fail-next"), "slow " + QByteArray::number(seconds));
}

void WebApiPeer::answerNext(const QByteArray &body) const
{
    writeControl(QStringLiteral("answer-next"), body);
}

void WebApiPeer::writeControl(const QString &name, const QByteArray &content) const
{
    writeFile(m_dir.filePath(name), content);
}

void ConfigureWebApiSite(const QString &iniPath, const TDBConnectParam &exchangeDb, const QString &account,
    const QString &accessCode, const QString &caFile)
{
    // The values are written under section Site and reach the file only when save() runs.
    IniFile settings(iniPath);
    const QString site = QStringLiteral("Site");
    settings.setValue(site, QStringLiteral("WebApiDBServer"), exchangeDb.ServerName);
    settings.setValue(site, QStringLiteral("WebApiDBPort"), exchangeDb.Port);
    settings.setValue(site, QStringLiteral("WebApiDBUser"), exchangeDb.UserName, true);
    settings.setValue(site, QStringLiteral("WebApiDBPassword"), exchangeDb.Password, true);
    settings.setValue(site, QStringLiteral("WebApiDBName"), exchangeDb.DBName);
    settings.setValue(site, QStringLiteral("WebApiDevAccount"), account, true);
    settings.setValue(site, QStringLiteral("WebApiDevAccessCode"), accessCode, true);
    settings.setValue(site, QStringLiteral("WebApiCAFile"), caFile);
    settings.save();
}

void PointMailboxAtWebApi(const QSqlDatabase &db, const QString &box, const QString &server, const QString &user)
{
    // The named placeholders are bound from the map; webapipassword gets fixed text, and a box
    // that has no row changes nothing.
    Sql::exec(db,
        QStringLiteral("UPDATE ediuser SET webapiserver = :server, webapiusername = :user, webapipassword = 'unused' "
                       "WHERE idbox = :box"),
        { { QStringLiteral("server"), server }, { QStringLiteral("user"), user }, { QStringLiteral("box"), box } });
}

QByteArray UnzipFirstMember(const QByteArray &archive, QString *memberName)
{
    // The temporary folder and its a.zip are removed when the function returns.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.zip"));
    writeFile(path, archive);
    QProcess python;
    // Python writes the first member's name, a line break and then that member's bytes; an empty
    // archive makes infolist()[0] fail, exit non-zero and throw here.
    python.start(QStringLiteral("/usr/bin/python3"),
        { QStringLiteral("-c"),
            QStringLiteral("import sys, zipfile\n"
                           "z = zipfile.ZipFile(sys.argv[1])\n"
                           "n = z.infolist()[0]\n"
                           "sys.stdout.buffer.write(n.filename.encode() + b'\\n' + z.read(n))\n"),
            path });
    if (!python.waitForFinished(30'000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
        throw std::runtime_error("python cannot read the archive: " + python.readAllStandardError().toStdString());
    const QByteArray output = python.readAllStandardOutput();
    // Example: member "a.xml" holding "<x/>" gives "a.xml\n<x/>", with the line break at index 5,
    // so the name is "a.xml" and the content starts at index 6.
    const qsizetype newline = output.indexOf('\n');
    if (memberName)
        *memberName = QString::fromUtf8(output.left(newline));
    return output.mid(newline + 1);
}
