#include "CoreError.h"

CoreError::CoreError(const QString &message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{
}
