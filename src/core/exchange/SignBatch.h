#pragma once

#include "exchange/FileSigner.h"

#include <QList>
#include <QStringList>
#include <atomic>
#include <functional>

// Signs a list of XML files, already picked, in the list's order. Each file
// passes the document check first; a file with problems is not handed to the
// signer and its outcome lists them.
class SignBatch
{
public:
    using Started = std::function<void(const QString &path, int index, int count)>;
    using Done = std::function<void(const SignOutcome &outcome)>;

    explicit SignBatch(SignSettings settings);

    // One outcome per file. A raised stop flag ends the run before the next
    // file. Never throws for a file.
    QList<SignOutcome> run(const QStringList &xmlPaths, const Started &started = {}, const Done &done = {},
        const std::atomic_bool *stop = nullptr) const;

    // One outcome: the check, then the signer.
    SignOutcome signOne(const QString &xmlPath) const;

private:
    FileSigner m_signer;
};
