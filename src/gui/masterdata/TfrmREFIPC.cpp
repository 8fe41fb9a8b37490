/*
 * Edits a port's code, name and country or, in RFARS mode, a customs area's code and name without
 * a country. setRFARS switches the table, the title, the code length and whether the country row
 * shows, and it can run again later through the RFARS property. findPort and row() branch on the
 * same flag, so the lookup and the row built both follow the current mode. keepSaved copies
 * nothing: port(), portName() and portCountry() read the widgets.
 */
#include "masterdata/TfrmREFIPC.h"

#include "lookups/FindService.h"
#include "masterdata/MasterDataStore.h"
#include "widgets/TVxRzButtonEdit.h"

#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Widths of IPCCDE and ARSCDE.
constexpr int portCodeLength = 5;
constexpr int areaCodeLength = 4;

} // namespace

TfrmREFIPC::TfrmREFIPC(const Inputs &inputs, QWidget *parent)
    : MasterDataDialog(inputs.dmd, inputs.finds, MasterDataTable::port(false), parent)
    , tbPort(newField(QStringLiteral("tbPort"), portCodeLength))
    , tbPortName(newField(QStringLiteral("tbPortName"), 125))
    , tbPortCty(newField(QStringLiteral("tbPortCty"), 2))
    , lbPortCty(new QLabel(QStringLiteral("ประเทศ")))
    , m_form(new QFormLayout)
{
    // The save button reads "OK".
    bSave->setText(QStringLiteral("OK"));
    tbPort->setUpperCase(true);
    tbPort->setFindButtonVisible(true);
    makeCountryField(tbPortCty, nullptr);

    m_form->addRow(QStringLiteral("รหัสท่า"), tbPort);
    m_form->addRow(QStringLiteral("ชื่อท่า"), tbPortName);
    lbPortCty->setObjectName(QStringLiteral("lbPortCty"));
    m_form->addRow(lbPortCty, tbPortCty);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(m_form);
    layout->addLayout(buttonRow());
    // Must come after the country row is added, since setRFARS hides that row through m_form; it
    // also replaces the port(false) table the base was built with when RFARS is set.
    setRFARS(inputs.RFARS);
    resize(420, sizeHint().height());

    tbPort->setText(inputs.Port);
    tbPortName->setText(inputs.PortName);
    // In area mode the country stays empty, so a PortCty passed in is dropped.
    if (!m_rfars)
        tbPortCty->setText(inputs.PortCty);

    connect(tbPort, &TVxRzButtonEdit::findClicked, this, &TfrmREFIPC::findPort);
}

void TfrmREFIPC::setRFARS(bool on)
{
    m_rfars = on;
    setTable(MasterDataTable::port(on));
    setWindowTitle(on ? QStringLiteral("RFARS") : QStringLiteral("REFIPC"));
    // The field takes no more than the table's code column holds.
    tbPort->setMaxLength(on ? areaCodeLength : portCodeLength);
    m_form->setRowVisible(tbPortCty, !on);
    tbPortCty->setEnabled(!on);
}

// Area mode searches ARSCDE and fills the code and the ARSNME name; port mode searches IPCCDE and
// also fills the country from CTYCDE.
void TfrmREFIPC::findPort()
{
    if (m_rfars) {
        if (!m_finds.FindRFARS(tbPort, QStringLiteral("ARSCDE"), tbPort->text()))
            return;
        tbPort->setText(chosen("ARSCDE"));
        tbPortName->setText(chosen("ARSNME"));
        return;
    }
    if (!m_finds.FindREFIPC(tbPort, QStringLiteral("IPCCDE"), tbPort->text()))
        return;
    tbPort->setText(chosen("IPCCDE"));
    tbPortName->setText(chosen("POTNME"));
    tbPortCty->setText(chosen("CTYCDE"));
}

QVariantMap TfrmREFIPC::row() const
{
    // Area rows carry only the code and name; the country widget is ignored even if it holds text.
    if (m_rfars)
        return MasterDataStore::areaRow(tbPort->text(), tbPortName->text());
    return MasterDataStore::portRow(tbPort->text(), tbPortName->text(), tbPortCty->text());
}

QString TfrmREFIPC::port() const
{
    return tbPort->text();
}

QString TfrmREFIPC::portName() const
{
    return tbPortName->text();
}

QString TfrmREFIPC::portCountry() const
{
    return tbPortCty->text();
}
