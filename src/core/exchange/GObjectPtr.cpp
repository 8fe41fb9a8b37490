/*
 * Runs g_mime_init once per process, whichever thread calls first.
 */
#include "exchange/GObjectPtr.h"

#include <mutex>

void EnsureGMime()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}
