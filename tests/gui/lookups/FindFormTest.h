#pragma once

#include "datamodule/TDMD.h"
#include "db/ResultTable.h"
#include "db/SchemaInstaller.h"
#include "db/Sql.h"
#include "gui/app/ModalScript.h"
#include "lookups/FindListLoader.h"
#include "lookups/FindService.h"
#include "lookups/TfrmFind.h"
#include "support/ReferenceSeed.h"
#include "support/TestServer.h"
#include "support/TestText.h"
#include "support/WindowChild.h"
#include "widgets/DataGrid.h"
#include "widgets/TVxRzButtonEdit.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace findtest {

// A reference and a manifest database, the data module on them, and a small
// form with a port field (find button: FindREFIPC, filling the port's name)
// and a country field with completion. The port list is longer than the find
// dialog's first page.
class FindFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallSchema(ref.param(), DatabaseKind::Reference);
        InstallSchema(cman.param(), DatabaseKind::Manifest);
        referenceseed::seedCountries(ref.db());
        referenceseed::seedPorts(ref.db());
        referenceseed::seedNumberedPorts(ref.db());
        referenceseed::seedCustomsAreas(ref.db());
        ASSERT_TRUE(dmd.UniCNT_REF.open(ref.param())) << str(dmd.UniCNT_REF.lastError());
        ASSERT_TRUE(dmd.UniCNT_CMAN.open(cman.param())) << str(dmd.UniCNT_CMAN.lastError());
        finds = std::make_unique<FindService>(dmd);

        tbPort->setObjectName(QStringLiteral("tbPort"));
        tbPort->setUpperCase(true);
        tbPort->setFindButtonVisible(true);
        tbPortName->setReadOnly(true);
        tbCountry->setUpperCase(true);
        tbCountry->setMaxLength(2);
        auto *layout = new QVBoxLayout(&form);
        layout->addWidget(tbPort);
        layout->addWidget(tbPortName);
        layout->addWidget(tbCountry);
        form.resize(240, 100);
        QObject::connect(tbPort, &TVxRzButtonEdit::findClicked, &form, [this] {
            found = finds->FindREFIPC(tbPort, QStringLiteral("IPCCDE"), tbPort->text());
            if (found) {
                tbPort->setText(finds->chosen().value(QStringLiteral("IPCCDE")).toString());
                tbPortName->setText(finds->chosen().value(QStringLiteral("POTNME")).toString());
            }
        });
        finds->attachCompletion(tbCountry, CompletionKind::RFICC);
    }

    void TearDown() override
    {
        // Reads left running end before their database goes.
        EXPECT_TRUE(FindListLoader::waitForAll(30000));
    }

    static void run(const QSqlDatabase &db, const char *sql) { Sql::exec(db, QString::fromUtf8(sql)); }

    // Shows the form with its top left corner at pos, active, focus in the port field.
    void showForm(QPoint pos = QPoint(200, 150))
    {
        form.move(pos);
        form.show();
        ASSERT_TRUE(makeActive(&form));
        tbPort->setFocus();
    }

    // F2 in the field, with the form active again after an earlier dialog.
    void pressF2(TVxRzButtonEdit *field)
    {
        ASSERT_TRUE(makeActive(&form));
        field->setFocus();
        pressKey(Qt::Key_F2);
    }

    // The code of the dialog's current row.
    static QString current(TfrmFind *d, const QString &column = QStringLiteral("IPCCDE"))
    {
        return Child<DataGrid>(*d, "DBG")->currentRow() < 0
            ? QString()
            : d->table()->text(Child<DataGrid>(*d, "DBG")->currentRow(), column);
    }

    // The position of a code's row in the grid (the row must be shown).
    static QPoint rowCentre(TfrmFind *d, const QString &code)
    {
        const int row = d->table()->locate(QStringLiteral("IPCCDE"), code);
        const QModelIndex index = Child<DataGrid>(*d, "DBG")->proxyModel()->mapFromSource(
            d->table()->index(row, Child<DataGrid>(*d, "DBG")->sourceColumn(QStringLiteral("IPCCDE"))));
        Child<DataGrid>(*d, "DBG")->scrollTo(index);
        return Child<DataGrid>(*d, "DBG")->visualRect(index).center();
    }

    // The codes of the grid in the order shown.
    static QStringList shown(TfrmFind *d, const QString &column = QStringLiteral("IPCCDE"))
    {
        QStringList codes;
        for (int v = 0; v < Child<DataGrid>(*d, "DBG")->proxyModel()->rowCount(); ++v)
            codes << d->table()->text(Child<DataGrid>(*d, "DBG")->sourceRowAt(v), column);
        return codes;
    }

    TestDatabase ref;
    TestDatabase cman;
    TempHome home;
    TDMD dmd { home.path() };
    std::unique_ptr<FindService> finds;
    QWidget form;
    TVxRzButtonEdit *tbPort = new TVxRzButtonEdit;
    TVxRzButtonEdit *tbPortName = new TVxRzButtonEdit;
    TVxRzButtonEdit *tbCountry = new TVxRzButtonEdit;
    bool found = false;
};

} // namespace findtest
