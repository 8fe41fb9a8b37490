/*
 * Decides what the item editor allows from four strings fixed at construction. headerOpen is the
 * shared base condition: a received control number that is blank after trimming, and a header
 * status other than "W". openForChange and canCopy each add one item test to it, while
 * saveAndDeleteEnabled looks only at the header status.
 */
#include "manifest/ItemPermissions.h"

ItemPermissions::ItemPermissions(
    const QString &headerStatus, const QString &receivedControlNo, const QString &itemStatus, const QString &itemNo)
    : m_headerStatus(headerStatus)
    , m_receivedControlNo(receivedControlNo)
    , m_itemStatus(itemStatus)
    , m_itemNo(itemNo)
{
}

bool ItemPermissions::headerOpen() const
{
    // A number made only of spaces counts as none, because of trimmed().
    return m_receivedControlNo.trimmed().isEmpty() && m_headerStatus != u"W";
}

bool ItemPermissions::openForChange() const
{
    return headerOpen() && m_itemStatus != u"A";
}

bool ItemPermissions::canCopy() const
{
    return headerOpen() && !m_itemNo.isEmpty();
}

bool ItemPermissions::saveAndDeleteEnabled() const
{
    return m_headerStatus != u"A";
}
