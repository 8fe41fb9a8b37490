/*
 * The function-local static runs sodium_init once per process; later calls only check the stored
 * status again.
 */
#include "Sodium.h"

#include "CoreError.h"

#include <sodium.h>

void InitSodium()
{
    static const int status = sodium_init();
    if (status < 0)
        throw CoreError(QStringLiteral("The encryption library cannot be started"));
}
