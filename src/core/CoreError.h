#pragma once

#include <QString>
#include <stdexcept>

// Errors of core operations. The text is meant for the user.
class CoreError : public std::runtime_error
{
public:
    // detail: what a user may want to see on demand (a server's own text, a file name, ...).
    explicit CoreError(const QString &message, const QString &detail = {});
    QString message() const { return m_message; }
    QString detail() const { return m_detail; }

private:
    QString m_message;
    QString m_detail;
};

class DatabaseError : public CoreError
{
public:
    // serverCode: the server's error number, 0 when the error did not come from the server.
    explicit DatabaseError(const QString &message, int serverCode = 0);
    int serverCode() const { return m_serverCode; }
    // A conflict with another session that running the transaction again can
    // get past: a deadlock (1213, also how a Galera cluster reports a
    // certification failure) or a lock-wait timeout (1205).
    bool isConflict() const;

private:
    int m_serverCode = 0;
};

class FileError : public CoreError
{
public:
    using CoreError::CoreError;
};

class NetworkError : public CoreError
{
public:
    using CoreError::CoreError;
};

// Bad input: a value the operation cannot take.
class InputError : public CoreError
{
public:
    using CoreError::CoreError;
};

// A row changed by another session since it was read: the caller decides
// whether to read it again or to overwrite it.
class ChangedElsewhereError : public CoreError
{
public:
    using CoreError::CoreError;
};
