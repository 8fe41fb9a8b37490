/*
 * Builds the core error types, passing the message to std::runtime_error as well; a database error
 * turns a nonzero server code into its detail text.
 */
#include "CoreError.h"

CoreError::CoreError(const QString &message, const QString &detail)
    : std::runtime_error(message.toStdString())
    , m_message(message)
    , m_detail(detail)
{
}

DatabaseError::DatabaseError(const QString &message, int serverCode)
    : CoreError(message, serverCode ? QStringLiteral("Server error %1").arg(serverCode) : QString())
    , m_serverCode(serverCode)
{
}

bool DatabaseError::isConflict() const
{
    return m_serverCode == 1213 || m_serverCode == 1205;
}
