#pragma once

#include "db/RecordSelection.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class QSqlRecord;

// Import and export declarations name a few columns differently.
enum class DeclarationType { Import, Export };

// Adds items to a stored manifest from declarations of one declaration
// database: for each declaration, one item per invoice row of the invoice
// that its first goods line names, from that invoice's seller and buyer, the
// declaration's weights, packages and marks, the first line's goods and the
// quantity summed over all lines. A declaration without goods lines or
// without that invoice adds no item.
//
// Each declaration's items are stored through ItemStore in one unit of work
// under its lock on the manifest, numbered after the highest item. An error
// stops the import at that declaration: the declarations before it keep
// their items, and the header values below tell what they filled.
class DeclarationImport
{
public:
    // What the header editor shows of the manifest.
    struct Header
    {
        QString refNo;
        QString user;
        QString box;
        QString shedNumber;
        QString mbl;
    };

    // "IMP" is the import database, anything else the export one.
    static DeclarationType typeOf(const QString &importType);
    // The declarations a clerk may import from (status "N"), newest first.
    static SelectionSource selection(DeclarationType type);

    // declarations: the declaration database (read only); cman: the manifest
    // database; ref: the reference database for the country names.
    DeclarationImport(const QSqlDatabase &declarations, const QSqlDatabase &cman, const QSqlDatabase &ref,
        DeclarationType type, Header header);

    // Imports the declarations in order. Throws DatabaseError, or InputError
    // when the manifest is not stored or its item numbers have reached 9999.
    void run(const QStringList &keys);

    // The header's shed number and master bill of lading as the import leaves
    // them: an empty one is filled from the first declaration that has one.
    const Header &header() const { return m_header; }
    bool shedNumberFilled() const { return m_shedFilled; }
    bool mblFilled() const { return m_mblFilled; }
    // Numbers of the items added, in order.
    const QStringList &addedItems() const { return m_added; }

private:
    void importOne(const QString &key);
    QVariantMap itemValues(
        const QSqlRecord &decl, const QSqlRecord &firstLine, const QSqlRecord &invoice, const QVariant &quantity);

    QSqlDatabase m_declarations;
    QSqlDatabase m_cman;
    QSqlDatabase m_ref;
    DeclarationType m_type;
    Header m_header;
    bool m_shedFilled = false;
    bool m_mblFilled = false;
    QStringList m_added;
};
