#pragma once

#include <QString>

// What the item editor lets the user do with one item, from the header's
// status and received control number and the item's own status and number.
// A command that is not allowed does nothing; the editor says why only when
// a line waits for the item's save.
class ItemPermissions
{
public:
    ItemPermissions(const QString &headerStatus, const QString &receivedControlNo, const QString &itemStatus,
        const QString &itemNo);

    // No received control number, header not waiting for customs ("W"), item
    // not accepted ("A").
    bool openForChange() const;
    bool canSave() const { return openForChange(); }
    bool canDelete() const { return openForChange() && !m_itemNo.isEmpty(); }
    // Lines are added to a stored item only.
    bool canAddLine() const { return openForChange() && !m_itemNo.isEmpty(); }
    // A line is refused only because the item is not saved yet.
    bool lineWaitsForSave() const { return openForChange() && m_itemNo.isEmpty(); }
    // Copies of a stored item; the item's own status does not matter.
    bool canCopy() const;
    // Lines go whatever the statuses are; the list must have rows.
    static bool canDeleteLine(int lineCount) { return lineCount > 0; }
    // Save and Delete are shown disabled for an item of an accepted manifest.
    bool saveAndDeleteEnabled() const;

private:
    bool headerOpen() const;

    QString m_headerStatus;
    QString m_receivedControlNo;
    QString m_itemStatus;
    QString m_itemNo;
};
