#pragma once

#include "exchange/SignSettings.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Real signers for the signing tests, in a folder of their own: a signing key
// protected by the PIN and its certificate, made with openssl for each
// instance, and three executable scripts around "openssl cms -sign":
// - SIGNER.EXE takes the five switches (/user:, /pin:, /infile:, /outfile:,
//   /stealth:yes) and writes the signed file named by /outfile:;
// - sign.cmd takes X, user and PIN, runs only in its own folder (it reads the
//   key by a relative name) and writes X + ".p7s";
// - hang.EXE never ends by itself.
// A wrong PIN makes the first two fail without writing anything. Each call of
// the first two is recorded with its arguments.
class TestSigner
{
public:
    explicit TestSigner(const QString &pin = QStringLiteral("12 34 pin"));

    QString folder() const { return m_dir.path(); }
    QString pin() const { return m_pin; }
    QString certificate() const { return file(QStringLiteral("signer.crt")); }
    QString switchSigner() const { return file(QStringLiteral("SIGNER.EXE")); }
    QString scriptSigner() const { return file(QStringLiteral("sign.cmd")); }
    QString hangingSigner() const { return file(QStringLiteral("hang.EXE")); }
    // Settings that run program with this signer's PIN and the user "signer user".
    SignSettings settings(const QString &program, int limitSeconds = 10) const;
    // A copy of SIGNER.EXE under another name in the same folder.
    QString switchSignerAs(const QString &name) const;

    // The arguments of each call so far, in the order of the calls.
    QList<QStringList> calls() const;

    // The content that the signed file holds, when its signature verifies
    // against the certificate; throws std::runtime_error otherwise.
    QByteArray verifiedContent(const QString &signedFile) const;

private:
    QString file(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    QString m_pin;
};
