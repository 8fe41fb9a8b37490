#include "CoreError.h"

CoreError::CoreError(const QString &message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{
}

DatabaseError::DatabaseError(const QString &message, int serverCode)
    : CoreError(message)
    , m_serverCode(serverCode)
{
}

bool DatabaseError::isConflict() const
{
    return m_serverCode == 1213 || m_serverCode == 1205;
}
