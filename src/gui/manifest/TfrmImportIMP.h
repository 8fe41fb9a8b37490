#pragma once

#include "manifest/DeclarationImport.h"
#include "print/TfrmPrintG.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

class QPushButton;

// The declaration import: the selection dialog over the declarations of the
// import ("IMP") or export database, whose "Import" adds items for the
// chosen declarations to the manifest of the header editor and closes.
class TfrmImportIMP : public TfrmPrintG
{
    Q_OBJECT

public:
    // What the opener gives the window besides the selection's settings.
    struct Inputs
    {
        TfrmPrintG::Inputs selection; // UniCNT is the declaration database
        QString FImportType; // "IMP" or "EXP"
        QSqlDatabase cman; // the items are written here
        QSqlDatabase ref; // country names
        DeclarationImport::Header header; // the manifest and the header editor's boxes
    };

    explicit TfrmImportIMP(Inputs inputs, QWidget *parent = nullptr);
    ~TfrmImportIMP() override;

    const QString FImportType;

private:
    QPushButton *bImport;

public:
    // The header's boxes as the import left them, and what it changed.
    const DeclarationImport::Header &header() const { return m_header; }
    bool shedNumberFilled() const { return m_shedFilled; }
    bool mblFilled() const { return m_mblFilled; }
    const QStringList &addedItems() const { return m_added; }

    void bImportClick();

private:
    QSqlDatabase m_cman;
    QSqlDatabase m_ref;
    DeclarationImport::Header m_header;
    bool m_shedFilled = false;
    bool m_mblFilled = false;
    QStringList m_added;
};
