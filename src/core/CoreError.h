#pragma once

#include <QString>
#include <stdexcept>

// Errors of core operations. The text is meant for the user.
class CoreError : public std::runtime_error
{
public:
    explicit CoreError(const QString &message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

class DatabaseError : public CoreError
{
public:
    using CoreError::CoreError;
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
