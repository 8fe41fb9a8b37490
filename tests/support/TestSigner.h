#pragma once

#include "exchange/SignSettings.h"

#include <QByteArray>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Real signers for the signing tests, in a folder of their own: a signing key
// protected by the PIN and its certificate, made with openssl for each
// instance, and executable scripts around "openssl cms -sign":
// - SIGNER.EXE takes the five switches (/user:, /pin:, /infile:, /outfile:,
//   /stealth:yes), or the four without /pin: and the PIN as the first line of
//   its standard input, and writes the signed file named by /outfile:;
// - sign.cmd takes X, user and PIN, or X and user with the PIN on its standard
//   input, runs only in its own folder (it reads the key by a relative name)
//   and writes X + ".p7s";
// - leaves.EXE is SIGNER.EXE that also starts a child in the background and
//   leaves it running;
// - hang.EXE never ends by itself; waits.EXE starts a child in the background
//   and waits for it.
// A wrong PIN makes the signing ones fail without writing anything. Each call
// of them is recorded with its arguments and its environment; the children
// started are recorded by process id and killed with this object.
class TestSigner
{
public:
    explicit TestSigner(const QString &pin = QStringLiteral("12 34 pin"));
    ~TestSigner();
    TestSigner(const TestSigner &) = delete;
    TestSigner &operator=(const TestSigner &) = delete;

    QString folder() const { return m_dir.path(); }
    QString pin() const { return m_pin; }
    QString certificate() const { return file(QStringLiteral("signer.crt")); }
    QString switchSigner() const { return file(QStringLiteral("SIGNER.EXE")); }
    QString scriptSigner() const { return file(QStringLiteral("sign.cmd")); }
    QString hangingSigner() const { return file(QStringLiteral("hang.EXE")); }
    QString leavingSigner() const { return file(QStringLiteral("leaves.EXE")); }
    QString waitingSigner() const { return file(QStringLiteral("waits.EXE")); }
    // Settings that run program with this signer's PIN and the user "signer user".
    SignSettings settings(const QString &program, int limitSeconds = 10) const;
    // A copy of SIGNER.EXE under another name in the same folder.
    QString switchSignerAs(const QString &name) const;

    // The arguments of each call so far, in the order of the calls.
    QList<QStringList> calls() const;
    // The environment of each call so far, in the order of the calls.
    QList<QProcessEnvironment> environments() const;
    // The process ids of the children that leaves.EXE and waits.EXE started.
    QList<qint64> children() const;
    // Whether the child is still running (a zombie counts as ended).
    static bool running(qint64 pid);

    // The content that the signed file holds, when its signature verifies
    // against the certificate; throws std::runtime_error otherwise.
    QByteArray verifiedContent(const QString &signedFile) const;

private:
    QString file(const QString &name) const { return m_dir.filePath(name); }
    // The records of a log, each closed by a line "--".
    QList<QStringList> records(const QString &name) const;

    QTemporaryDir m_dir;
    QString m_pin;
};
