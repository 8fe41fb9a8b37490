/*
 * Drives the lookup window TfrmFind through the FindFormTest fixture's field tbPort and F2 key.
 * Each check runs inside a ModalScript callback while the dialog is modal, and the test then reads
 * the fixture's found flag and the field texts once the dialog has closed. The tests cover where
 * the list opens beside the field and which row is current first. They also cover the first page
 * being replaced by the whole list, the search bar across sort orders, choosing versus escaping, a
 * failing statement, and the exchange-log date window.
 */
#include "Clock.h"
#include "DateTexts.h"
#include "FindFormTest.h"
#include "lookups/FindDefinition.h"
#include "support/WindowChild.h"

#include <QElapsedTimer>
#include <QMessageBox>
#include <QSignalSpy>
#include <algorithm>

using namespace findtest;

namespace {

// Waits until the whole list replaced the first page.
void waitComplete(TfrmFind *d)
{
    // Checked before making a spy: if listCompleted has already fired, a new spy would see nothing
    // and the wait below would fail after the full 30 seconds.
    if (d->isComplete())
        return;
    // The spy exists before the wait starts, so a signal emitted while the event loop runs inside
    // wait() is still counted.
    QSignalSpy completed(d, &TfrmFind::listCompleted);
    ASSERT_TRUE(completed.wait(30000));
}

void clickTitle(DataGrid *grid, int column)
{
    QHeaderView *titles = grid->horizontalHeader();
    // Clicks the middle of the section in viewport coordinates, so the click lands on the right
    // title even when the header is scrolled; a section at 120 with width 80 is clicked at x 160.
    QTest::mouseClick(titles->viewport(), Qt::LeftButton, {},
        QPoint(titles->sectionViewportPosition(column) + titles->sectionSize(column) / 2, titles->height() / 2));
}

TEST_F(FindFormTest, F2OpensTheListUnderTheFieldOnTheFieldsCode)
{
    showForm();
    // Each case pairs the text left in the field with the row expected current when the list
    // opens. Lower case thbkk still lands on THBKK, while an unknown code or an empty field lands
    // on LAVTE, the first code in the ascending list.
    const struct
    {
        QString code;
        const char *current;
    } cases[] = {
        { QStringLiteral("THNKI"), "THNKI" },
        { QStringLiteral("thbkk"), "THBKK" },
        { QStringLiteral("P0777"), "P0777" },
        { QStringLiteral("ZZZZZ"), "LAVTE" },
        { QString(), "LAVTE" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(str(c.code));
        tbPort->setText(c.code);
        // The callback runs inside the modal loop that pressF2 starts; stepsRun afterwards shows
        // whether the dialog appeared exactly once.
        ModalScript script;
        script.on<TfrmFind>([&](TfrmFind *d) {
            EXPECT_EQ(str(d->windowTitle()), "REFIPC");
            // The list opens directly below the field, with its top at the field's bottom edge,
            // and its right edge lines up with the field's right edge.
            const QRect field = FindService::GetRect(tbPort);
            EXPECT_EQ(d->frameGeometry().top(), field.y() + field.height());
            EXPECT_EQ(d->frameGeometry().x() + d->frameGeometry().width(), field.x() + field.width());
            EXPECT_EQ(str(current(d)), c.current);
            // The column is looked up by its field name through sourceColumn, so the check holds
            // whatever order the grid shows its columns in.
            const QHeaderView *titles = Child<DataGrid>(*d, "DBG")->horizontalHeader();
            EXPECT_EQ(
                titles->sortIndicatorSection(), Child<DataGrid>(*d, "DBG")->sourceColumn(QStringLiteral("IPCCDE")));
            EXPECT_EQ(titles->sortIndicatorOrder(), Qt::AscendingOrder);

            // After the whole list has replaced the first page, the row count is the full 1003,
            // and the same row is still current as before the replacement.
            waitComplete(d);
            EXPECT_EQ(d->table()->rowCount(), 1003);
            EXPECT_EQ(str(current(d)), c.current);
            QStringList codes = shown(d);
            EXPECT_EQ(str(codes.first()), "LAVTE");
            EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end()));
            // Escape closes without choosing, so found stays false and the field keeps exactly
            // what was typed, lower case included.
            pressKey(Qt::Key_Escape);
        });
        pressF2(tbPort);
        EXPECT_EQ(script.stepsRun(), 1);
        EXPECT_FALSE(found);
        EXPECT_EQ(str(tbPort->text()), str(c.code));
    }
}

TEST_F(FindFormTest, FieldNearTheBottomOpensTheListAboveIt)
{
    const QRect workArea = QGuiApplication::primaryScreen()->availableGeometry();
    // The form is placed 140 pixels above the bottom of the work area, which leaves no room below
    // the field, so the list has to open above it.
    showForm(QPoint(workArea.x() + 500, workArea.y() + workArea.height() - 140));
    ModalScript script;
    script.on<TfrmFind>([&](TfrmFind *d) {
        const QRect field = FindService::GetRect(tbPort);
        // The list's bottom edge meets the field's top edge, and the right edges still line up.
        EXPECT_EQ(d->frameGeometry().y() + d->frameGeometry().height(), field.y());
        EXPECT_EQ(d->frameGeometry().x() + d->frameGeometry().width(), field.x() + field.width());
        pressKey(Qt::Key_Escape);
    });
    pressF2(tbPort);
    EXPECT_EQ(script.stepsRun(), 1);
}

TEST_F(FindFormTest, DoubleClickOrEnterChoosesAndEscDoesNot)
{
    showForm();
    enum class Act { DoubleClick, Enter, Escape };
    // The cases run in order and share the form. The Escape case expects the name Bangkok although
    // it never sets it, because the preceding double click filled tbPortName. The Down key before
    // Escape shows that moving the current row alone does not choose.
    const struct
    {
        Act act;
        const char *start;
        bool found;
        const char *port;
        const char *name;
    } cases[] = {
        { Act::DoubleClick, "", true, "THBKK", "Bangkok" },
        { Act::Escape, "THBKK", false, "THBKK", "Bangkok" },
        { Act::Enter, "THNKI", true, "THNKI", "หนองคาย" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.start);
        tbPort->setText(QString::fromUtf8(c.start));
        ModalScript script;
        script.on<TfrmFind>([&](TfrmFind *d) {
            switch (c.act) {
            case Act::DoubleClick:
                // Rows still coming in would move the one under the pointer.
                waitComplete(d);
                doubleClick(Child<DataGrid>(*d, "DBG")->viewport(), rowCentre(d, QStringLiteral("THBKK")));
                break;
            case Act::Enter:
                pressKey(Qt::Key_Enter);
                break;
            case Act::Escape:
                // Moves the current row before escaping, so a choice taken from the current row
                // would show up as a changed field.
                pressKey(Qt::Key_Down);
                pressKey(Qt::Key_Escape);
                break;
            }
        });
        pressF2(tbPort);
        EXPECT_EQ(script.stepsRun(), 1);
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(str(tbPort->text()), c.port);
        EXPECT_EQ(str(tbPortName->text()), c.name);
    }
}

// The search bar holds the focus from the start. Each key extends the search text: th finds THBKK,
// thn finds THNKI, and thnx matches no code, so the current row stays where it was.
TEST_F(FindFormTest, SearchBarMovesToTheFirstRowOfTheSortBeginningWithTheText)
{
    showForm();
    ModalScript script;
    script.on<TfrmFind>([&](TfrmFind *d) {
        waitComplete(d);
        ASSERT_TRUE(Child<QLineEdit>(*d, "edSearch")->hasFocus());
        const struct
        {
            const char *keys;
            const char *current;
        } steps[] = { { "th", "THBKK" }, { "n", "THNKI" }, { "x", "THNKI" } };
        for (const auto &s : steps) {
            typeKeys(QString::fromLatin1(s.keys));
            EXPECT_EQ(str(current(d)), s.current) << s.keys;
        }

        // Typing in the list types into the search bar.
        QTest::mouseClick(
            Child<DataGrid>(*d, "DBG")->viewport(), Qt::LeftButton, {}, rowCentre(d, QStringLiteral("P0100")));
        ASSERT_TRUE(Child<DataGrid>(*d, "DBG")->hasFocus());
        // The grid took the focus from the click, but the keys are appended to the search text, so
        // thnx becomes thnxla.
        typeKeys(QStringLiteral("la"));
        EXPECT_EQ(str(Child<QLineEdit>(*d, "edSearch")->text()), "thnxla");
        // Replaces the whole search text, which leaves la and so lands on LAVTE.
        retype(Child<QLineEdit>(*d, "edSearch"), QStringLiteral("la"));
        EXPECT_EQ(str(current(d)), "LAVTE");

        // Descending: the first row shown that begins with the text.
        clickTitle(Child<DataGrid>(*d, "DBG"), Child<DataGrid>(*d, "DBG")->sourceColumn(QStringLiteral("IPCCDE")));
        ASSERT_EQ(Child<DataGrid>(*d, "DBG")->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
        // In descending order, the first shown row beginning with p09 is P0999 rather than the
        // lowest such code.
        retype(Child<QLineEdit>(*d, "edSearch"), QStringLiteral("p09"));
        EXPECT_EQ(str(current(d)), "P0999");
        // By another column: the names.
        clickTitle(Child<DataGrid>(*d, "DBG"), Child<DataGrid>(*d, "DBG")->sourceColumn(QStringLiteral("POTNME")));
        retype(Child<QLineEdit>(*d, "edSearch"), QStringLiteral("v"));
        EXPECT_EQ(str(current(d)), "LAVTE");
        // Searching the exact name text makes that row current, and Return then chooses it, so its
        // code P0012 is written into the field.
        retype(Child<QLineEdit>(*d, "edSearch"), u8("ท่า 12"));
        EXPECT_EQ(str(current(d, QStringLiteral("POTNME"))), "ท่า 12");
        pressKey(Qt::Key_Return);
    });
    pressF2(tbPort);
    EXPECT_TRUE(found);
    EXPECT_EQ(str(tbPort->text()), "P0012");
}

// The whole list is read slowly: the row 0SLOW makes its read sleep a second,
// while the first page around THBKK never reaches it.
TEST_F(FindFormTest, WholeListReplacesTheFirstPageKeepingTheRow)
{
    run(ref.db(), "INSERT INTO refipc VALUES ('0SLOW', 'slow', 'TH')");
    const FindQuery slow { QStringLiteral("select * from refipc where IPCCDE <> '0SLOW' or sleep(1)"), {} };
    showForm();
    enum class Act { Stay, MoveDown, DoubleClick, Escape };
    // Stay and MoveDown wait for the whole list to arrive. DoubleClick chooses a row from the
    // first page while the read is still running. Escape closes the window before the read ends.
    for (const Act act : { Act::Stay, Act::MoveDown, Act::DoubleClick, Act::Escape }) {
        SCOPED_TRACE(int(act));
        QElapsedTimer sinceEscape;
        qint64 closing = 0;
        {
            // Built directly instead of through F2, so the slow query can be set on the window
            // before exec. The arguments are the title, the field rectangle, the columns, the sort
            // column IPCCDE and the code that starts current.
            TfrmFind d({ QStringLiteral("REFIPC"), FindService::GetRect(tbPort), findSpec(FindKind::REFIPC).columns,
                           QStringLiteral("IPCCDE"), QStringLiteral("THBKK") },
                &form);
            d.setQuery(dmd.UniCNT_REF.database(), dmd.UniCNT_REF.param(), slow);
            ModalScript script;
            script.on<TfrmFind>([&](TfrmFind *w) {
                // At this point only the first page has arrived: the list is not complete, it
                // holds fewer than 1003 rows, and THBKK is the current row.
                EXPECT_FALSE(w->isComplete());
                EXPECT_LT(w->table()->rowCount(), 1003);
                EXPECT_EQ(str(current(w)), "THBKK");
                switch (act) {
                case Act::Stay:
                case Act::MoveDown:
                    if (act == Act::MoveDown)
                        pressKey(Qt::Key_Down);
                    waitComplete(w);
                    EXPECT_EQ(w->table()->rowCount(), 1003);
                    // A row the user moved to, THNKI, survives the replacement just as an
                    // untouched current row THBKK does.
                    EXPECT_EQ(str(current(w)), act == Act::MoveDown ? "THNKI" : "THBKK");
                    pressKey(Qt::Key_Escape);
                    break;
                case Act::DoubleClick:
                    // P0950 must already be in the first page for the double click to find its
                    // row.
                    doubleClick(Child<DataGrid>(*w, "DBG")->viewport(), rowCentre(w, QStringLiteral("P0950")));
                    break;
                case Act::Escape:
                    sinceEscape.start();
                    pressKey(Qt::Key_Escape);
                    break;
                }
            });
            d.exec();
            EXPECT_EQ(script.stepsRun(), 1);
            // Only a double click saves, and after exec the chosen record can still be read while
            // the list remains incomplete.
            EXPECT_EQ(d.saved(), act == Act::DoubleClick);
            if (act == Act::DoubleClick) {
                EXPECT_FALSE(d.isComplete());
                EXPECT_EQ(str(d.chosenRecord().value(QStringLiteral("IPCCDE")).toString()), "P0950");
                EXPECT_EQ(str(d.chosenRecord().value(QStringLiteral("POTNME")).toString()), "ท่า 950");
            }
        }
        // The timer is read only after d has been destroyed at the end of the block above. Staying
        // under 500 milliseconds shows that closing and destroying the window does not wait for
        // the one-second sleep in the query.
        if (act == Act::Escape) {
            // Closed and gone while the read goes on.
            closing = sinceEscape.elapsed();
            EXPECT_LT(closing, 500);
        }
        // Waits for every background read to end, so a read left over from one act does not
        // overlap the next act or the next test.
        EXPECT_TRUE(FindListLoader::waitForAll(30000));
    }
}

TEST_F(FindFormTest, FailingStatementShowsTheDatabaseErrorAndChoosesNothing)
{
    // With the table dropped, the lookup statement fails. The script answers only a message box,
    // so a stepsRun of 1 also shows that no list window opened.
    run(ref.db(), "DROP TABLE refipc");
    showForm();
    tbPort->setText(QStringLiteral("THNKI"));
    ModalScript script;
    script.on<QMessageBox>([](QMessageBox *box) {
        EXPECT_EQ(str(box->windowTitle()), "REFIPC");
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        // The box text has to name the table, and the detailed text carries the server's error
        // number.
        EXPECT_NE(box->text().indexOf(QStringLiteral("refipc")), -1) << str(box->text());
        EXPECT_EQ(str(box->detailedText()), "Server error 1146");
        box->accept();
    });
    pressF2(tbPort);
    EXPECT_EQ(script.stepsRun(), 1);
    EXPECT_FALSE(found);
    // Nothing was chosen, so the field keeps the code that was typed before F2.
    EXPECT_EQ(str(tbPort->text()), "THNKI");
}

TEST_F(FindFormTest, ExchangeLogFindListsTheLastFourteenDays)
{
    // The clock is frozen so that the log's day window is fixed. The rows are inserted at day
    // offsets -15, -14, -1, 0 and 1, and each is named R plus the offset plus 20 in two digits, so
    // -15 gives R05 and 1 gives R21.
    const QDate today(2026, 5, 10);
    Clock::setFixed(QDateTime(today, QTime(9, 30)));
    for (const int days : { -15, -14, -1, 0, 1 })
        Sql::exec(cman.db(),
            QStringLiteral("INSERT INTO xmlrec (idrefno, iddatestamp, idstatus) VALUES (:r, :d, 'SEND')"),
            { { QStringLiteral("r"), QStringLiteral("R%1").arg(days + 20, 2, 10, QLatin1Char(u'0')) },
                { QStringLiteral("d"), DateTexts::storedDate(today.addDays(days)) } });
    showForm();
    ModalScript script;
    script.on<TfrmFind>([&](TfrmFind *d) {
        waitComplete(d);
        EXPECT_EQ(str(d->windowTitle()), "xmlrec");
        // Only R06, R19 and R20 are listed: 14 days back through today are kept, while 15 days
        // back and tomorrow are left out.
        EXPECT_EQ(shown(d, QStringLiteral("idrefno")),
            QStringList({ QStringLiteral("R06"), QStringLiteral("R19"), QStringLiteral("R20") }));
        pressKey(Qt::Key_Escape);
    });
    // Escaping the list makes FindXMLRec return false.
    EXPECT_FALSE(finds->FindXMLRec(tbPort, QStringLiteral("idrefno"), QString()));
    EXPECT_EQ(script.stepsRun(), 1);
    // Releases the fixed clock so later tests see the real time again.
    Clock::setFixed(QDateTime());
}

} // namespace
