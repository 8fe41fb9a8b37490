/*
 * Builds the import window on the selection dialog, with the print buttons hidden and an Import
 * button added. Import runs a DeclarationImport over the chosen declarations, then copies its
 * header, its two filled flags and its added items into members that the opener reads once the
 * window has closed.
 */
#include "manifest/TfrmImportIMP.h"

#include "widgets/ErrorDisplay.h"

#include <QPushButton>
#include <exception>

TfrmImportIMP::TfrmImportIMP(Inputs inputs, QWidget *parent)
    : TfrmPrintG(std::move(inputs.selection), parent)
    , FImportType(inputs.FImportType)
    , bImport(new QPushButton(QStringLiteral("Import")))
    , m_cman(inputs.cman)
    , m_ref(inputs.ref)
    , m_header(inputs.header)
{
    setWindowTitle(QStringLiteral("Import from %1").arg(FImportType));
    bImport->setObjectName(QStringLiteral("bImport"));
    setPrintButtonsVisible(false);
    addCommandButton(bImport);
    connect(bImport, &QPushButton::clicked, this, &TfrmImportIMP::bImportClick);
}

TfrmImportIMP::~TfrmImportIMP() = default;

void TfrmImportIMP::bImportClick()
{
    DeclarationImport import(inputs().UniCNT, m_cman, m_ref, DeclarationImport::typeOf(FImportType), m_header);
    RunBusyShowingErrors(this, nullptr, [&] { import.run(chosen()); });
    // Items written before a failure stay, and so does what they filled.
    m_header = import.header();
    m_shedFilled = import.shedNumberFilled();
    m_mblFilled = import.mblFilled();
    m_added = import.addedItems();
    // The run's result is not checked, so the window accepts after a failure too, and the opener
    // reads whatever the import kept.
    accept();
}
