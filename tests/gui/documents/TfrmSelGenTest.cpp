/*
 * Exercises the manifest generation window against a seeded test database: listing, choosing rows,
 * the cancellation switch, background generation and its report, output folder selection, and the
 * main window's route into it. The fixture seeds mailbox AB01 with manifests of several statuses
 * and item counts, fixes the clock, and builds one window from inputs() that points at a temporary
 * home and output folder. Helpers read the grid through its proxy to map refnos to visible rows
 * and cells, so that clicks land on real pixels. Modal message boxes and dialogs are answered by
 * ModalScript handlers, and background runs are awaited through the generationFinished signal.
 */
#include "documents/TfrmSelGen.h"
#include "Clock.h"
#include "CoreError.h"
#include "DateTexts.h"
#include "app/TfrmCmanMain.h"
#include "app/TfrmLogin.h"
#include "datamodule/TDMD.h"
#include "db/PathSettings.h"
#include "db/ResultTable.h"
#include "documents/GenerationBatch.h"
#include "exchange/TfrmSign.h"
#include "gui/app/ModalScript.h"
#include "settings/DBConnectSettings.h"
#include "settings/IniFile.h"
#include "support/ManifestTestDb.h"
#include "support/SoundManifest.h"
#include "support/WindowChild.h"
#include "widgets/DataGrid.h"
#include "widgets/TVxRzButtonEdit.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QToolButton>
#include <optional>

namespace {

using manifesttest::ManifestTestDb;

// Refnos for mailbox AB01; their status and item mix is set in SetUp.
const QString R1 = QStringLiteral("AB01000000001");
const QString R2 = QStringLiteral("AB01000000002");
const QString R3 = QStringLiteral("AB01000000003");
const QString R4 = QStringLiteral("AB01000000004");
// A quote, a percent sign and Thai must travel as the values they are.
const QString H1 = QStringLiteral("AB'01%x");
const QString H2 = QStringLiteral("ทดสอบ'1");

// Mailbox AB01: R1 "N" (one item with a container), R2 "A" (two items), R3
// "W" (one item), R4 "A" (no items), H1 "N" (one item), H2 "A" (one item);
// ZZ01000000001 "A" of another mailbox. Shown descending: H2, R4, R3, R2, R1, H1.
class TfrmSelGenTest : public ManifestTestDb
{
protected:
    void SetUp() override
    {
        ManifestTestDb::SetUp();
        // A fixed clock means one known date and time for the generation stamps that the GenXml
        // test compares.
        Clock::setFixed(QDateTime(QDate(2026, 3, 4), QTime(10, 11, 12)));
        // The ediuser row for AB01 supplies the tax number and mailbox email.
        insert(QStringLiteral("ediuser"),
            { { QStringLiteral("idbox"), QStringLiteral("AB01") },
                { QStringLiteral("taxno"), QStringLiteral("0105599000019") },
                { QStringLiteral("toemail"), QStringLiteral("customs@example.invalid") } });
        addManifest(R1, QStringLiteral("AB01"), QStringLiteral("N"), 1, 1);
        addManifest(R2, QStringLiteral("AB01"), QStringLiteral("A"), 2);
        addManifest(R3, QStringLiteral("AB01"), QStringLiteral("W"), 1);
        addManifest(R4, QStringLiteral("AB01"), QStringLiteral("A"), 0);
        addManifest(H1, QStringLiteral("AB01"), QStringLiteral("N"), 1);
        addManifest(H2, QStringLiteral("AB01"), QStringLiteral("A"), 1);
        addManifest(QStringLiteral("ZZ01000000001"), QStringLiteral("ZZ01"), QStringLiteral("A"), 1);
        // Checked last so every insert has already run even if the temporary folder could not be
        // created.
        ASSERT_TRUE(out.isValid());
    }
    // Clears the fixed clock so later tests see real time.
    void TearDown() override { Clock::setFixed({}); }

    // Inserts a header with the given status, then `items` detail rows numbered 0001, 0002, and so
    // on, each with `containers` container rows; for example R1 with 1 item and 1 container gives
    // three rows.
    void addManifest(const QString &refno, const QString &box, const QString &status, int items, int containers = 0)
    {
        insert(QStringLiteral("cmanhead"),
            soundmanifest::with(soundmanifest::header(refno, box), { { QStringLiteral("idstatus"), status } }));
        for (int i = 1; i <= items; ++i) {
            // Pads the item number to four digits (1 becomes "0001"), which matches the item
            // numbers that the reports quote.
            const QString item = QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
            insert(QStringLiteral("cmandetail"), soundmanifest::item(refno, item));
            for (int c = 1; c <= containers; ++c)
                insert(QStringLiteral("ctndtail"),
                    { { QStringLiteral("idrefno"), refno }, { QStringLiteral("iditem"), item },
                        { QStringLiteral("idconno"), QStringLiteral("CONT%1").arg(c) },
                        { QStringLiteral("idconsize"), QStringLiteral("22G1") },
                        { QStringLiteral("idcontype"), QStringLiteral("8-FCL") } });
        }
    }

    QString ini() const { return home.file(QStringLiteral("cman.ini")); }
    QString pathFile() const { return home.file(QStringLiteral("cmanpbak.db")); }
    QString outFile(const QString &name) const { return QDir(out.path()).filePath(name); }

    // Sorts by the first column, descending, which gives the listing order that the tests expect.
    TfrmSelGen::Inputs inputs()
    {
        return { .UniCNT = m_db.connection(),
            .FieldList = QStringLiteral("idrefno"),
            .DBGField = GenerationListColumns(),
            .ColoumSort = 0,
            .SortOrder = Qt::DescendingOrder,
            .iniFile = ini(),
            .BOX = QStringLiteral("AB01"),
            .userLogin = QStringLiteral("somchai"),
            .pathSettingsFile = pathFile() };
    }

    // Shows the window with XML/XMLFolder set to folder.
    void open(const QString &folder)
    {
        // Saves the XMLFolder key before showing the window, because the window reads it when it
        // opens.
        Ini_Save_Value(ini(), QStringLiteral("XML"), QStringLiteral("XMLFolder"), folder);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // The grid shows a proxy over this table, so view rows and table rows differ once rows are
    // hidden or sorted.
    ResultTable *table() { return static_cast<ResultTable *>(Child<DataGrid>(window, "DBG")->sourceModel()); }

    QStringList shown()
    {
        QStringList values;
        // Walks the visible rows in view order and maps each one back to its source row to read
        // the refno.
        for (int v = 0; v < Child<DataGrid>(window, "DBG")->proxyModel()->rowCount(); ++v)
            values << table()->text(Child<DataGrid>(window, "DBG")->sourceRowAt(v), QStringLiteral("idrefno"));
        return values;
    }

    QString currentRefno()
    {
        const int row = Child<DataGrid>(window, "DBG")->currentRow();
        // A current row of -1 means no selection and gives an empty refno.
        return row < 0 ? QString() : table()->text(row, QStringLiteral("idrefno"));
    }

    QRect cell(const QString &refno, const QString &field)
    {
        // Maps refno to table row, then to the proxy index, then to the on-screen rectangle, so
        // that clicks hit the cell as drawn.
        const int row = table()->locate(QStringLiteral("idrefno"), refno);
        EXPECT_GE(row, 0) << str(refno);
        const QModelIndex source = table()->index(row, Child<DataGrid>(window, "DBG")->sourceColumn(field));
        return Child<DataGrid>(window, "DBG")
            ->visualRect(Child<DataGrid>(window, "DBG")->proxyModel()->mapFromSource(source));
    }

    void choose(const QString &refno)
    {
        // A double-click on the refno cell is the mouse way of choosing a row.
        doubleClick(Child<DataGrid>(window, "DBG")->viewport(), cell(refno, QStringLiteral("idrefno")).center());
    }

    QStringList chosen() { return window.chosen(); }

    QString headValue(const QString &refno, const QString &column)
    {
        // Reads through a separate observer connection, so the values checked are the committed
        // ones and not what the window holds.
        return rows(
            observer(), QStringLiteral("SELECT * FROM cmanhead WHERE idrefno = :r"), { { QStringLiteral("r"), refno } })
            .value(0)
            .value(column)
            .toString();
    }

    QStringList outFiles() const { return QDir(out.path()).entryList(QDir::Files, QDir::Name); }

    TempHome home;
    QTemporaryDir out;
    // Declared after home and out so that inputs() can use their paths when the window is built.
    TfrmSelGen window { inputs() };
};

TEST_F(TfrmSelGenTest, ListsTheMailboxDescendingWithStatusColours)
{
    open(out.path());
    EXPECT_TRUE(Child<DataGrid>(window, "DBG")->layoutError().isEmpty())
        << str(Child<DataGrid>(window, "DBG")->layoutError());
    // The grid shows four columns, and its layout reports no error.
    EXPECT_EQ(Child<DataGrid>(window, "DBG")->columnLayout().size(), 4);
    EXPECT_EQ(strs(shown()), strs({ H2, R4, R3, R2, R1, H1 }));
    EXPECT_EQ(currentRefno(), H2);
    EXPECT_FALSE(Child<QCheckBox>(window, "chbCancel")->isChecked());
    EXPECT_TRUE(Child<QLineEdit>(window, "tbXMLFolder")->isReadOnly());

    // Clearing the current row stops the selection highlight from covering the pixels that are
    // sampled.
    Child<DataGrid>(window, "DBG")->setCurrentRow(-1); // no selection colour over the cells
    const QImage picture = Child<DataGrid>(window, "DBG")->viewport()->grab().toImage();
    const struct
    {
        QString refno;
        QRgb color;
    } cases[] = { { R2, 0xFF0000 }, { R3, 0xFFFFA4 }, { R1, 0xEEEEEE } };
    for (const auto &c : cases) {
        const QRect status = cell(c.refno, QStringLiteral("idstatus"));
        // Samples 3 px inside the status cell's left edge; the mask drops the alpha byte so only
        // the RGB value is compared.
        EXPECT_EQ(picture.pixel(status.left() + 3, status.center().y()) & 0xFFFFFF, c.color) << str(c.refno);
    }
}

TEST_F(TfrmSelGenTest, ChoosingTakesTheRowOutAndDeleteBringsItBack)
{
    open(out.path());
    const struct
    {
        QString refno;
        QStringList listed;
        // R3 sits third, so R4 above it becomes current; H1 is last, giving R1; H2 is first with
        // nothing above, so the new first row, R4, becomes current.
        QString current; // the row above the one chosen, or the first
    } steps[] = {
        { R3, { H2, R4, R2, R1, H1 }, R4 },
        { H1, { H2, R4, R2, R1 }, R1 },
        { H2, { R4, R2, R1 }, R4 },
    };
    QStringList expectedChosen;
    for (const auto &s : steps) {
        choose(s.refno);
        expectedChosen << s.refno;
        EXPECT_EQ(strs(chosen()), strs(expectedChosen));
        EXPECT_EQ(strs(shown()), strs(s.listed)) << str(s.refno);
        EXPECT_EQ(currentRefno(), s.current) << str(s.refno);
    }

    const QList<QListWidgetItem *> items = Child<QListWidget>(window, "ListBox")->findItems(H1, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1);
    QTest::mouseClick(Child<QListWidget>(window, "ListBox")->viewport(), Qt::LeftButton, {},
        Child<QListWidget>(window, "ListBox")->visualItemRect(items.first()).center());
    ASSERT_TRUE(Child<QListWidget>(window, "ListBox")->hasFocus());
    // Delete in the chosen list removes H1 from the choice and puts it back in the grid at its
    // sorted place.
    pressKey(Qt::Key_Delete);
    EXPECT_EQ(strs(chosen()), strs({ R3, H2 }));
    EXPECT_EQ(strs(shown()), strs({ R4, R2, R1, H1 }));
}

TEST_F(TfrmSelGenTest, CancelSwitchEmptiesTheChoiceAndListsOnlyAcceptedManifests)
{
    open(out.path());
    choose(R1); // the row to return to is now the fourth
    ASSERT_EQ(strs(chosen()), strs({ R1 }));

    QTest::mouseClick(Child<QCheckBox>(window, "chbCancel"), Qt::LeftButton);
    ASSERT_TRUE(Child<QCheckBox>(window, "chbCancel")->isChecked());
    // Switching the mode clears the choice, and R1 reappears only in normal mode because
    // cancellation mode lists only status "A" rows.
    EXPECT_TRUE(chosen().isEmpty());
    EXPECT_EQ(strs(shown()), strs({ H2, R4, R2 }));
    // The fourth row (index 3) no longer exists among three rows, so the current row is clamped to
    // R2.
    EXPECT_EQ(currentRefno(), R2); // the list became shorter: its last row

    choose(R4);
    EXPECT_EQ(strs(shown()), strs({ H2, R2 }));
    QTest::mouseClick(Child<QCheckBox>(window, "chbCancel"), Qt::LeftButton);
    EXPECT_TRUE(chosen().isEmpty());
    // Unchecking brings back all six rows, including R4, which had been chosen in cancellation
    // mode and was dropped from the choice.
    EXPECT_EQ(strs(shown()), strs({ H2, R4, R3, R2, R1, H1 }));
}

TEST_F(TfrmSelGenTest, GenXmlRunsOffTheWindowThreadAndStampsOneTimeForTheRun)
{
    open(out.path());
    choose(R1);
    choose(H1);
    QSignalSpy finished(&window, &TfrmSelGen::generationFinished);
    QSignalSpy progress(Child<QProgressBar>(window, "PGS"), &QProgressBar::valueChanged);

    // The click starts a worker run; the checks below happen before any queued completion reaches
    // this thread.
    QTest::mouseClick(Child<QPushButton>(window, "bGenCMAN"), Qt::LeftButton);
    // The run's end is queued to this thread, so the window is still running here.
    ASSERT_TRUE(window.isRunning());
    EXPECT_FALSE(Child<QPushButton>(window, "bGenCMAN")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>(window, "bSign")->isEnabled());
    EXPECT_FALSE(Child<QCheckBox>(window, "chbCancel")->isEnabled());
    EXPECT_EQ(window.cursor().shape(), Qt::WaitCursor);
    // While running, the window ignores both choosing and closing, so the choice and the window's
    // visibility stay as they were.
    choose(R2);
    EXPECT_EQ(strs(chosen()), strs({ R1, H1 }));
    window.close();
    EXPECT_TRUE(window.isVisible());

    // The run's completion arrives through the event loop that this wait spins.
    ASSERT_TRUE(finished.wait(30000));
    EXPECT_FALSE(window.isRunning());
    EXPECT_TRUE(Child<QPushButton>(window, "bGenCMAN")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>(window, "bSign")->isEnabled());
    EXPECT_TRUE(Child<QCheckBox>(window, "chbCancel")->isEnabled());
    EXPECT_NE(window.cursor().shape(), Qt::WaitCursor);
    EXPECT_TRUE(chosen().isEmpty());
    // A finished run empties the choice and reloads the full list.
    EXPECT_EQ(strs(shown()), strs({ H2, R4, R3, R2, R1, H1 }));

    // QDir::Name sort puts the apostrophe name first; H1's quote and percent sign pass into the
    // file name unchanged.
    EXPECT_EQ(strs(outFiles()), strs({ QStringLiteral("CMAN_AB'01%x.xml"), QStringLiteral("CMAN_AB01000000001.xml") }));
    const QString date = DateTexts::storedDate(QDate(2026, 3, 4));
    const QString time = DateTexts::storedTime(QTime(10, 11, 12));
    // Both written manifests get status W and the same date and time from the fixed clock.
    for (const QString &refno : { R1, H1 }) {
        EXPECT_EQ(headValue(refno, QStringLiteral("idstatus")), QStringLiteral("W")) << str(refno);
        EXPECT_EQ(headValue(refno, QStringLiteral("idgdate")), date) << str(refno);
        EXPECT_EQ(headValue(refno, QStringLiteral("idgtime")), time) << str(refno);
    }
    // R2 was chosen during the run, and that choice was ignored, so it is untouched.
    EXPECT_EQ(headValue(R2, QStringLiteral("idstatus")), QStringLiteral("A"));

    // R1: head, item, container; H1: head, item. One step each, through queued signals.
    QList<int> values;
    for (const QList<QVariant> &signal : std::as_const(progress))
        values << signal.at(0).toInt();
    // R1 contributes 3 steps (head, item, container) and H1 contributes 2, so the bar counts 1
    // through 5 and ends at its maximum of 5.
    EXPECT_EQ(values, (QList<int> { 1, 2, 3, 4, 5 }));
    EXPECT_EQ(Child<QProgressBar>(window, "PGS")->maximum(), 5);
    EXPECT_EQ(Child<QProgressBar>(window, "PGS")->value(), Child<QProgressBar>(window, "PGS")->maximum());
}

// Enter and Space choose the current row as a double-click does. A manifest
// that would not pass the check is listed with its problem in the window and
// not written until "Generate anyway"; the window says what each run did and
// where.
TEST_F(TfrmSelGenTest, KeysChooseAndRefusedManifestsAreListedUntilGeneratedAnyway)
{
    // Empties the weight unit while keeping a positive weight on R2's items, which makes R2 fail
    // the check.
    Sql::exec(db(), QStringLiteral("UPDATE cmandetail SET idnetunit = '', idnet = 12.5 WHERE idrefno = :r"),
        { { QStringLiteral("r"), R2 } });
    open(out.path());
    Child<DataGrid>(window, "DBG")->setFocus();
    Child<DataGrid>(window, "DBG")->setCurrentRow(table()->locate(QStringLiteral("idrefno"), R2));
    // Return, Space and keypad Enter each choose the current row; all three are used to cover
    // every key.
    pressKey(Qt::Key_Return);
    Child<DataGrid>(window, "DBG")->setCurrentRow(table()->locate(QStringLiteral("idrefno"), R1));
    pressKey(Qt::Key_Space);
    Child<DataGrid>(window, "DBG")->setCurrentRow(table()->locate(QStringLiteral("idrefno"), R4));
    pressKey(Qt::Key_Enter);
    ASSERT_EQ(strs(chosen()), strs({ R2, R1, R4 }));

    QSignalSpy finished(&window, &TfrmSelGen::generationFinished);
    {
        ModalScript script;
        script.on<QMessageBox>([this](QMessageBox *box) {
            // The question counts one refused manifest; R4 is skipped for having no items and is
            // not counted here.
            EXPECT_EQ(box->text(), TfrmSelGen::generateAnywayQuestion(1));
            const QString report = Child<QPlainTextEdit>(window, "mmReport")->toPlainText();
            EXPECT_TRUE(report.contains(QStringLiteral("1 manifest(s) written, 1 refused for problems, 1 without items "
                                                       "skipped in ")
                + QDir::toNativeSeparators(out.path())))
                << str(report);
            EXPECT_TRUE(report.contains(R2
                + QStringLiteral(": not written, its document would not pass the check:\n"
                                 "    item 0001, Net Weight unit (TotalNetWeightInfo/UnitCode): is empty, but "
                                 "the weight is above zero")))
                << str(report);
            EXPECT_TRUE(report.contains(R4 + QStringLiteral(": not written, it has no items"))) << str(report);
            // At the moment of the question only R1 has been written, and R2 keeps status "A".
            EXPECT_EQ(strs(outFiles()), strs({ QStringLiteral("CMAN_AB01000000001.xml") }));
            EXPECT_EQ(headValue(R2, QStringLiteral("idstatus")), QStringLiteral("A"));
            const auto buttons = box->buttons();
            const auto anyway = std::find_if(buttons.begin(), buttons.end(),
                [](QAbstractButton *b) { return b->text() == TfrmSelGen::generateAnywayText(); });
            ASSERT_NE(anyway, buttons.end());
            // The "Generate anyway" button is found by its text among the box buttons and clicked,
            // rather than taking the default button.
            QTest::mouseClick(*anyway, Qt::LeftButton);
        });
        QTest::mouseClick(Child<QPushButton>(window, "bGenCMAN"), Qt::LeftButton);
        ASSERT_TRUE(finished.wait(30000));
    }
    EXPECT_EQ(
        strs(outFiles()), strs({ QStringLiteral("CMAN_AB01000000001.xml"), QStringLiteral("CMAN_AB01000000002.xml") }));
    // The second pass writes R2 and sets W, and the report ends with both of its item problems
    // listed.
    EXPECT_EQ(headValue(R2, QStringLiteral("idstatus")), QStringLiteral("W"));
    EXPECT_TRUE(Child<QPlainTextEdit>(window, "mmReport")
                    ->toPlainText()
                    .endsWith(QStringLiteral("1 manifest(s) written, 1 with problems written all the same in ")
                        + QDir::toNativeSeparators(out.path()) + QStringLiteral("\n") + R2
                        + QStringLiteral(": written with these problems:\n"
                                         "    item 0001, Net Weight unit (TotalNetWeightInfo/UnitCode): is empty, but "
                                         "the weight is above zero\n"
                                         "    item 0002, Net Weight unit (TotalNetWeightInfo/UnitCode): is empty, but "
                                         "the weight is above zero")))
        << str(Child<QPlainTextEdit>(window, "mmReport")->toPlainText());
}

TEST_F(TfrmSelGenTest, CancelRunWritesCancellationsWithEnvelopesAndKeepsTheStatus)
{
    // With the JSON proxy flag on, each cancellation also gets a .json envelope beside the XML.
    Ini_Save_Value(ini(), QStringLiteral("AX_MESSAGE_PROXY"), QStringLiteral("JSON"), true);
    open(out.path());
    QTest::mouseClick(Child<QCheckBox>(window, "chbCancel"), Qt::LeftButton);
    choose(H2);
    QSignalSpy finished(&window, &TfrmSelGen::generationFinished);
    QTest::mouseClick(Child<QPushButton>(window, "bGenCMAN"), Qt::LeftButton);
    ASSERT_TRUE(finished.wait(30000));

    EXPECT_EQ(strs(outFiles()), strs({ QStringLiteral("CANMAN_ทดสอบ'1.json"), QStringLiteral("CANMAN_ทดสอบ'1.xml") }));
    // A cancellation marks idcancelitem and leaves the manifest's own status at "A".
    EXPECT_EQ(headValue(H2, QStringLiteral("idcancelitem")), QStringLiteral("W"));
    EXPECT_EQ(headValue(H2, QStringLiteral("idstatus")), QStringLiteral("A"));
    EXPECT_TRUE(Child<QCheckBox>(window, "chbCancel")->isChecked());
    // The cancellation switch is still checked afterwards, and this run ends with the progress bar
    // at 1.
    EXPECT_EQ(Child<QProgressBar>(window, "PGS")->value(), 1);
}

TEST_F(TfrmSelGenTest, AnErrorIsShownAndTheWindowStaysUsable)
{
    // A folder in the way of R2's document.
    ASSERT_TRUE(QDir(out.path()).mkdir(QStringLiteral("CMAN_AB01000000002.xml")));
    open(out.path());
    choose(R1);
    choose(R2);
    QSignalSpy finished(&window, &TfrmSelGen::generationFinished);
    {
        ModalScript script;
        script.on<QMessageBox>([](QMessageBox *box) {
            EXPECT_EQ(box->objectName(), QStringLiteral("errorDisplay"));
            EXPECT_EQ(box->icon(), QMessageBox::Critical);
            // The error names the output file that could not be written.
            EXPECT_TRUE(box->text().contains(QStringLiteral("CMAN_AB01000000002.xml"))) << str(box->text());
            pressKey(Qt::Key_Return);
        });
        QTest::mouseClick(Child<QPushButton>(window, "bGenCMAN"), Qt::LeftButton);
        ASSERT_TRUE(finished.wait(30000));
    }
    // R1 is written before R2 fails, and R2's status stays "A".
    EXPECT_TRUE(QFile::exists(outFile(QStringLiteral("CMAN_AB01000000001.xml"))));
    EXPECT_EQ(headValue(R1, QStringLiteral("idstatus")), QStringLiteral("W"));
    EXPECT_EQ(headValue(R2, QStringLiteral("idstatus")), QStringLiteral("A"));
    EXPECT_TRUE(Child<QPushButton>(window, "bGenCMAN")->isEnabled());
    EXPECT_NE(window.cursor().shape(), Qt::WaitCursor);
    EXPECT_TRUE(chosen().isEmpty());

    choose(R3);
    EXPECT_EQ(strs(chosen()), strs({ R3 }));
    window.close();
    // With no run active, closing now hides the window, unlike the attempt during a run.
    EXPECT_FALSE(window.isVisible());
}

TEST_F(TfrmSelGenTest, MissingFolderWarnsAndWritesNothing)
{
    const QString missing = home.file(QStringLiteral("nowhere"));
    // Both the XMLFolder key and the outpath point to folders that do not exist, so the field
    // falls back to the missing outpath.
    PathSettings(pathFile()).setOutPath(missing);
    open(home.file(QStringLiteral("gone")));
    ASSERT_EQ(Child<QLineEdit>(window, "tbXMLFolder")->text(), missing);

    {
        // Nothing chosen: no run and no message.
        ModalScript none;
        // ModalScript here has no handlers, and the check is that no run starts.
        QTest::mouseClick(Child<QPushButton>(window, "bGenCMAN"), Qt::LeftButton);
        EXPECT_FALSE(window.isRunning());
    }

    choose(R1);
    {
        ModalScript script;
        script.on<QMessageBox>([](QMessageBox *box) {
            EXPECT_EQ(box->icon(), QMessageBox::Warning);
            EXPECT_EQ(box->text(), QStringLiteral("ไม่พบโฟล์เดอร์ปลายทาง"));
            EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
            pressKey(Qt::Key_Return);
        });
        QTest::mouseClick(Child<QPushButton>(window, "bGenCMAN"), Qt::LeftButton);
        EXPECT_EQ(script.stepsRun(), 1);
    }
    EXPECT_FALSE(window.isRunning());
    EXPECT_EQ(strs(chosen()), strs({ R1 }));
    // The warning stops everything: the choice stays, R1 keeps "N", no folder is created and no
    // file is written.
    EXPECT_EQ(headValue(R1, QStringLiteral("idstatus")), QStringLiteral("N"));
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_TRUE(outFiles().isEmpty());
}

TEST_F(TfrmSelGenTest, FolderComesFromXmlFolderOrOutpathAndIsWrittenOnClosing)
{
    QTemporaryDir fallback;
    ASSERT_TRUE(fallback.isValid());
    PathSettings(pathFile()).setOutPath(fallback.path());
    const struct
    {
        const char *name;
        std::optional<QString> configured; // none: no XMLFolder key
        QString expected;
    } cases[] = {
        { "existing folder", out.path(), out.path() },
        { "missing folder", home.file(QStringLiteral("gone")), fallback.path() },
        { "no key", std::nullopt, fallback.path() },
    };
    for (const auto &c : cases) {
        // Each case starts from a fresh ini so that an earlier case's saved key cannot carry over.
        QFile::remove(ini());
        if (c.configured)
            Ini_Save_Value(ini(), QStringLiteral("XML"), QStringLiteral("XMLFolder"), *c.configured);
        TfrmSelGen w(inputs());
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        // An existing XMLFolder wins; a missing folder or a missing key falls back to the outpath
        // folder.
        EXPECT_EQ(Child<QLineEdit>(w, "tbXMLFolder")->text(), c.expected) << c.name;
        w.close();
        // Closing saves the folder that was shown back to XMLFolder, replacing a missing one.
        EXPECT_EQ(Ini_Get_Text(ini(), QStringLiteral("XML"), QStringLiteral("XMLFolder")), c.expected) << c.name;
    }
}

TEST_F(TfrmSelGenTest, EmptyInputsAreRefused)
{
    TfrmSelGen::Inputs incomplete = inputs();
    incomplete.iniFile.clear();
    incomplete.BOX.clear();
    try {
        TfrmSelGen w(incomplete);
        ADD_FAILURE() << "a window without mailbox must be refused";
    } catch (const InputError &e) {
        // Every empty required input is named in one message, in the order iniFile, BOX.
        EXPECT_EQ(e.message(), QStringLiteral("The generation window cannot open without iniFile, BOX."));
    }
}

TEST_F(TfrmSelGenTest, BrowseButtonReplacesTheFolder)
{
    open(home.path());
    {
        ModalScript script;
        script.on<QFileDialog>([this](QFileDialog *dialog) {
            // The file dialog's own name field is looked up by object name, so this needs the
            // non-native dialog.
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            ASSERT_TRUE(name);
            name->setFocus(); // where the dialog puts it on a desktop
            clearFocusedText();
            typeKeys(out.path());
            pressKey(Qt::Key_Return);
        });
        QTest::mouseClick(Child<QToolButton>(window, "bXMLFolder"), Qt::LeftButton);
    }
    EXPECT_EQ(QDir(Child<QLineEdit>(window, "tbXMLFolder")->text()), QDir(out.path()));
    // Typing does not change it.
    ASSERT_TRUE(makeActive(&window));
    QTest::mouseClick(Child<QLineEdit>(window, "tbXMLFolder"), Qt::LeftButton);
    // The folder field is read-only, so typed keys leave the chosen path as it was.
    typeKeys(QStringLiteral("zz"));
    EXPECT_EQ(QDir(Child<QLineEdit>(window, "tbXMLFolder")->text()), QDir(out.path()));
}

TEST_F(TfrmSelGenTest, ShiftF3StoresOutpathOnlyWhenTheWindowItselfHasFocus)
{
    open(out.path());
    QTest::mouseClick(
        Child<DataGrid>(window, "DBG")->viewport(), Qt::LeftButton, {}, cell(R1, QStringLiteral("idrefno")).center());
    ASSERT_TRUE(Child<DataGrid>(window, "DBG")->hasFocus());
    // With focus on the grid, Shift+F3 stores nothing, and the outpath stays empty.
    pressKey(Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(PathSettings(pathFile()).outPath(), QString());

    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(2, 2)); // the window's free margin
    ASSERT_EQ(QApplication::focusWidget(), &window);
    // Only with focus on the window itself does Shift+F3 save the shown folder as the outpath.
    pressKey(Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(PathSettings(pathFile()).outPath(), out.path());
}

TEST_F(TfrmSelGenTest, SignSetsCallSignAndCloses)
{
    open(out.path());
    EXPECT_FALSE(window.CallSign);
    QTest::mouseClick(Child<QPushButton>(window, "bSign"), Qt::LeftButton);
    // Sign raises CallSign and hides the window, so a caller can read the flag after the window
    // returns.
    EXPECT_TRUE(window.CallSign);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(TfrmSelGenTest, MainWindowGenXmlOpensTheBatchForItsMailboxAndReloadsTheList)
{
    // Every section gets working connection settings so that startup can open them all.
    for (const QString &section : TDMD::sectionNames())
        SaveDBConnectParam(ini(), section, m_db.param());
    insert(QStringLiteral("userlogin"),
        { { QStringLiteral("iduser"), QStringLiteral("admin") }, { QStringLiteral("idpassword"), QString() },
            { QStringLiteral("idbox"), QStringLiteral("AB01") }, { QStringLiteral("stadmin"), QStringLiteral("Y") } });
    TDMD dmd(home.path());
    TfrmCmanMain mainWindow(dmd);
    {
        QSignalSpy started(&mainWindow, &TfrmCmanMain::startupFinished);
        ModalScript script;
        script.on<TfrmLogin>([](TfrmLogin *d) {
            retype(Child<TVxRzButtonEdit>(*d, "tbxUser"), QStringLiteral("admin"));
            retype(Child<TVxRzButtonEdit>(*d, "tbxPassword"), QString());
            pressKey(Qt::Key_Return);
        });
        mainWindow.show();
        // The signal may already have fired before the wait begins, so a count above zero also
        // counts as success.
        ASSERT_TRUE(started.wait(30000) || started.count() > 0);
    }
    QAction *genXml = mainWindow.command(QStringLiteral("&Gen XML"));
    ASSERT_TRUE(genXml);
    EXPECT_TRUE(genXml->isEnabled());
    EXPECT_TRUE(mainWindow.command(QStringLiteral("S&ign"))->isEnabled());

    // The user and mailbox come from the login, whatever the status bar shows.
    Child<QLabel>(mainWindow, "stBox")->setText(QStringLiteral("ZZ01"));
    // Wrong status bar values check that the batch window takes its mailbox and user from the
    // login instead.
    Child<QLabel>(mainWindow, "stUserLogin")->setText(QStringLiteral("someone"));
    ModalScript script;
    script
        .on<TfrmSelGen>([this, &mainWindow](TfrmSelGen *batch) {
            EXPECT_EQ(batch->inputs().BOX, QStringLiteral("AB01"));
            EXPECT_EQ(batch->inputs().userLogin, QStringLiteral("admin"));
            EXPECT_EQ(batch->inputs().iniFile, ini());
            EXPECT_EQ(Child<DataGrid>(*batch, "DBG")->columnLayout().size(), 4);
            EXPECT_EQ(Child<DataGrid>(*batch, "DBG")->proxyModel()->rowCount(), 6);
            Child<QLabel>(mainWindow, "stBox")->setText(QStringLiteral("AB01")); // for the main list's reload
            Child<QLabel>(mainWindow, "stUserLogin")->setText(QStringLiteral("admin"));
            // A manifest added while the batch is open must appear once the main list reloads
            // after the batch window closes.
            addManifest(QStringLiteral("AB01000000009"), QStringLiteral("AB01"), QStringLiteral("N"), 0);
            QTest::mouseClick(Child<QPushButton>(*batch, "bSign"), Qt::LeftButton);
        })
        .on<TfrmSign>([](TfrmSign *sign) {
            // The signing window follows, for the same user and mailbox.
            EXPECT_EQ(Child<QLabel>(*sign, "stUserLogin")->text(), QStringLiteral("admin"));
            EXPECT_EQ(Child<QLabel>(*sign, "stBox")->text(), QStringLiteral("AB01"));
            // Rejecting the signing window ends the chain; both scripted windows must have been
            // seen.
            sign->reject();
        });
    genXml->trigger();
    EXPECT_EQ(script.stepsRun(), 2);
    auto *manifests = static_cast<ResultTable *>(Child<DataGrid>(mainWindow, "dbgM")->sourceModel());
    EXPECT_GE(manifests->locate(QStringLiteral("idrefno"), QStringLiteral("AB01000000009")), 0);
}

} // namespace
