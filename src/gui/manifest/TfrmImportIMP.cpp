#include "manifest/TfrmImportIMP.h"

#include "widgets/ErrorDisplay.h"
#include "widgets/WaitCursor.h"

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
    std::exception_ptr failure;
    try {
        const WaitCursor busy;
        import.run(chosen());
    } catch (const CoreError &) {
        failure = std::current_exception();
    }
    // Items written before a failure stay, and so does what they filled.
    m_header = import.header();
    m_shedFilled = import.shedNumberFilled();
    m_mblFilled = import.mblFilled();
    m_added = import.addedItems();
    if (failure)
        RunShowingErrors(this, [&] { std::rethrow_exception(failure); });
    accept();
}
