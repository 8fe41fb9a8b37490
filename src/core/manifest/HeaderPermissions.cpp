/*
 * Derives the header editor's flags from the shown texts; status is compared exactly against "A"
 * and "W".
 */
#include "manifest/HeaderPermissions.h"

#include "users/LoginService.h"

HeaderPermissions HeaderPermissions::decide(const Shown &shown)
{
    HeaderPermissions p;
    p.controlled = !shown.receivedControlNo.trimmed().isEmpty();
    p.preArrival = shown.messageFunction.startsWith(u'2');
    const bool accepted = shown.status == u"A";
    const bool waiting = shown.status == u"W";
    p.locked = p.controlled && !p.preArrival && accepted;
    p.maintenance = shown.userName == LoginService::maintenanceAccount();
    const bool stored = !shown.refNo.isEmpty();

    // Maintenance saves even while waiting, but waiting blocks New Item for every user; deleting
    // items ignores the lock.
    p.save = p.maintenance || (!p.locked && !waiting);
    p.newItem = (!p.locked || p.maintenance) && !waiting && stored;
    p.deleteItem = !waiting && !accepted;
    p.deleteManifest = !p.controlled && !waiting && !accepted && stored;
    p.copy = stored;
    return p;
}
