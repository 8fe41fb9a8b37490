#pragma once

#include "CoreError.h"
#include "db/TransactionGuard.h"

#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QThread>
#include <type_traits>

// How often a unit of work runs before a conflict reaches the caller.
inline constexpr int unitOfWorkAttempts = 5;

// Runs work in one transaction on db and commits it. When another session
// wins a conflict (DatabaseError::isConflict: a deadlock, a lock-wait timeout
// or a Galera certification failure) the server has rolled the transaction
// back, so the whole unit runs again, up to unitOfWorkAttempts times, after a
// short pause that grows with each attempt. work must therefore do nothing
// outside the database that a second run would repeat wrongly.
//
// Inside an enclosing transaction the unit is only a part of it: a conflict
// there has undone the enclosing work too, so it is passed up for the
// outermost unit to run again.
template <typename Work> auto RunUnitOfWork(const QSqlDatabase &db, Work &&work) -> std::invoke_result_t<Work &>
{
    const bool nested = TransactionGuard::isOpen(db);
    for (int attempt = 1;; ++attempt) {
        try {
            TransactionGuard guard(db);
            if constexpr (std::is_void_v<std::invoke_result_t<Work &>>) {
                work();
                guard.commit();
                return;
            } else {
                auto result = work();
                guard.commit();
                return result;
            }
        } catch (const DatabaseError &error) {
            if (nested || !error.isConflict() || attempt >= unitOfWorkAttempts)
                throw;
        }
        // Random in part, so that two sessions that met do not meet again in step.
        const auto pause = static_cast<quint32>(10 * attempt * attempt);
        QThread::msleep(pause / 2 + QRandomGenerator::global()->bounded(pause));
    }
}
