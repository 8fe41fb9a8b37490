/*
 * Checks that text from outside the program (web API replies, answer files, database rows,
 * template files and exception messages) is shown literally in labels, text edits, grid cells and
 * message boxes. The fixture sets up the demo databases, an ini file naming the XML and receive
 * folders, a web API schema and site, and a data module with every section open. Each path then
 * feeds the same markup string through one window and returns what each place shows. The shownText
 * helpers turn a widget into the text a user would read, so a label that takes the string as rich
 * text yields only its rendered text and fails the substring check. A second test checks
 * PlainMessageBox's keyboard answers and its plain label.
 */
#include "widgets/PlainText.h"
#include "app/TfrmCmanMain.h"
#include "app/TfrmLogin.h"
#include "datamodule/TDMD.h"
#include "db/SchemaInstaller.h"
#include "db/Sql.h"
#include "exchange/TfrmSign.h"
#include "gui/app/ModalScript.h"
#include "lookups/FindService.h"
#include "manifest/TfrmCMAN.h"
#include "print/ReportPrint.h"
#include "print/TfrmDesigner.h"
#include "settings/IniFile.h"
#include "support/DemoTestDatabases.h"
#include "support/MailPeers.h"
#include "support/TestServer.h"
#include "support/TestText.h"
#include "support/WebApiPeer.h"
#include "support/WindowChild.h"
#include "widgets/DataGrid.h"
#include "widgets/ErrorDisplay.h"
#include "widgets/TVxRzButtonEdit.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStyleOptionViewItem>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <functional>
#include <gmock/gmock.h>

using ::testing::HasSubstr;

namespace {

// Markup as a hostile peer sends it: bold, and an image whose loading never
// ends. Short enough for the narrowest column it is stored in.
const QString hostile = QStringLiteral(R"(<b>b</b><img src="/dev/zero">)");

// What a label shows: its text when it is taken as plain text, the text of
// the markup when Qt takes it for rich text.
QString shownText(const QLabel *label)
{
    // A missing label gives a marker string, so the check fails with a readable value instead of
    // dereferencing null.
    if (!label)
        return QStringLiteral("(no label)");
    // This mirrors QLabel's choice: RichText always renders markup, while AutoText does so only
    // when Qt::mightBeRichText says yes, which it does for a string starting with a tag such as
    // "<b>".
    const bool rich = label->textFormat() == Qt::RichText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    // fromHtml keeps only the text content, so in a rich label the tags vanish and the markup
    // string is no longer found.
    return rich ? QTextDocumentFragment::fromHtml(label->text()).toPlainText() : label->text();
}

// The text of a grid's cell, when the cell is sized for it written out.
QString shownText(DataGrid *grid, int sourceRow, const QString &field)
{
    // The source row is mapped through the grid's proxy, which may sort or filter, to the row the
    // view shows; a row filtered out gives an invalid index.
    const QModelIndex index
        = grid->proxyModel()->mapFromSource(grid->sourceModel()->index(sourceRow, grid->sourceColumn(field)));
    if (!index.isValid())
        return QStringLiteral("(no cell)");
    QStyleOptionViewItem option;
    option.initFrom(grid);
    const QString text = index.data().toString();
    // A delegate sizing the cell for rendered markup would ask for less width than the raw string
    // takes, so a width of at least the text's advance is taken to mean the raw text is drawn.
    const int width = grid->itemDelegateForIndex(index)->sizeHint(option, index).width();
    return width >= option.fontMetrics.horizontalAdvance(text) ? text : QStringLiteral("(drawn narrower)");
}

// Pairs the name of a place, used in the failure message, with the text read there.
struct Shown
{
    const char *place;
    QString text;
};

// The demo databases with mailbox DEMO on the web API route of the test
// service, a program folder with its XML and receive folders, and the data
// module on it.
class PlainTextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Everything later reads this ini, so the connections and folders are written before any
        // window or the data module's sections are opened.
        demo.saveConnections(ini());
        // Both folders must exist before the ini points at them.
        ASSERT_TRUE(QDir().mkpath(home.file(QStringLiteral("xml"))) && QDir().mkpath(rc()));
        IniFile settings(ini());
        settings.setValue(QStringLiteral("XML"), QStringLiteral("XMLFolder"), home.file(QStringLiteral("xml")));
        settings.setValue(QStringLiteral("XML"), QStringLiteral("RCFolder"), rc());
        settings.save();
        InstallSchema(exchange.param(), DatabaseKind::WebApi);
        ConfigureWebApiSite(ini(), exchange.param(), account, accessCode, ca.caFile());
        // The DEMO mailbox is routed to the test peer, so the signing window's web API calls get
        // the reply the first path queues.
        PointMailboxAtWebApi(demo.cman.db(), QStringLiteral("DEMO"), peer.baseUrl(), account);
        // Every section must open, or later windows would run on a partly opened data module; a
        // failure prints the section's name.
        for (const QString &section : TDMD::sectionNames())
            ASSERT_TRUE(dmd.openSection(section)) << str(section);
    }

    QString ini() const { return home.file(QStringLiteral("cman.ini")); }
    QString rc() const { return home.file(QStringLiteral("rc")); }

    // Runs steps in the signing window, shown.
    void withSign(const std::function<void(TfrmSign &)> &steps)
    {
        // Built on the fixture's data module, find service and ini, for mailbox DEMO.
        TfrmSign window({ dmd, finds, ini(), QStringLiteral("somchai"), QStringLiteral("DEMO") });
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        steps(window);
        // reject closes the dialog, so each path leaves no signing window behind.
        window.reject();
    }

    // A customs answer accepting the manifest, its message the hostile text.
    void placeAnswer()
    {
        QFile model(QStringLiteral(CMAN_TEST_DATA_DIR "/answers/process-cmaa-no-control.xml"));
        ASSERT_TRUE(model.open(QIODevice::ReadOnly));
        // The model answer's reference number is replaced by refno, so the answer matches the demo
        // manifest that the grid row is found by.
        QString answer = QString::fromUtf8(model.readAll()).replace(QStringLiteral("PROC000000001"), refno);
        // 9 is the length of "<Message>", so start is the first character inside the element; the
        // replace then covers everything up to "</Message>".
        const qsizetype start = answer.indexOf(QStringLiteral("<Message>")) + 9;
        // The markup is HTML-escaped so the XML stays well formed and parsing gives back the raw
        // string as the message text.
        answer.replace(start, answer.indexOf(QStringLiteral("</Message>")) - start, hostile.toHtmlEscaped());
        // The file goes under rc, the receive folder set in SetUp.
        home.write(QStringLiteral("rc/CUSRES_1.xml"), answer);
    }

    const QString account = QStringLiteral("dev.sender@broker.test");
    const QString accessCode = QStringLiteral("Dv7hQk2LmX9pRt4WzY6bNc3JfG8sAe5UoKi1MqHvT");
    const QString refno = QStringLiteral("DEMO000000001");
    DemoTestDatabases demo;
    TestDatabase exchange;
    TempHome home;
    TestCa ca;
    // Members are built in declaration order, so ca and accessCode already exist when peer is
    // built from them.
    WebApiPeer peer { ca, accessCode };
    // dmd is built on the home path before finds, which is built on dmd.
    TDMD dmd { home.path() };
    FindService finds { dmd };
};

// Text from a server, a file or the database reaches the windows on many
// roads; each shows it as it came, the markup written out, its images never
// loaded.
TEST_F(PlainTextTest, OutsideTextIsShownAsItCame)
{
    const struct
    {
        const char *name;
        std::function<QList<Shown>()> feed;
    } paths[] = {
        { "signing window: a web API reply in the status line",
            [&] {
                Ini_Save_Value(ini(), QStringLiteral("EBMAIL"), QStringLiteral("NotCheckMail"), true);
                // The peer's next reply has code 99 with the markup in res_desc; the status line
                // is expected to show that description.
                peer.answerNext(R"({"res_code":"99","res_desc":"<b>b</b><img src=\"/dev/zero\">"})");
                QList<Shown> shown;
                withSign([&](TfrmSign &window) {
                    QSignalSpy finished(&window, &TfrmSign::runFinished);
                    QTest::mouseClick(Child<QPushButton>(window, "bReceive"), Qt::LeftButton);
                    // The run may have ended during the click, so the count is checked before
                    // waiting up to 60 seconds.
                    EXPECT_TRUE(finished.count() > 0 || finished.wait(60000));
                    shown.append({ "status line", shownText(Child<QLabel>(window, "stMail")) });
                });
                return shown;
            } },
        { "signing window: an answer file in the answer display and the status grid",
            [&] {
                Ini_Save_Value(ini(), QStringLiteral("Sign"), QStringLiteral("PGSTime"), 3);
                // This path never clicks: it waits for runFinished after placing the answer file
                // and showing the window, then reads the answer display and the grid.
                placeAnswer();
                QList<Shown> shown;
                withSign([&](TfrmSign &window) {
                    QSignalSpy finished(&window, &TfrmSign::runFinished);
                    EXPECT_TRUE(finished.wait(10000));
                    shown.append({ "answer display", Child<QTextEdit>(window, "redCusres")->toPlainText() });
                    // The grid's source model is taken as a ResultTable so the row can be found by
                    // its reference number.
                    const auto *answers = static_cast<ResultTable *>(Child<DataGrid>(window, "DBG")->sourceModel());
                    shown.append({ "status grid",
                        shownText(Child<DataGrid>(window, "DBG"),
                            answers->locate(QStringLiteral("idreferenceno"), refno), QStringLiteral("idmessage")) });
                });
                return shown;
            } },
        { "error display: a failure carrying server text",
            [&] {
                QList<Shown> shown;
                ModalScript script;
                script.on<QMessageBox>([&](QMessageBox *box) {
                    // "qt_msgbox_label" is the object name QMessageBox gives the label holding its
                    // main text.
                    shown.append({ "message", shownText(box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) });
                    const auto *details = box->findChild<QTextEdit *>();
                    // With no detail edit the text is "(none)", which fails the substring check.
                    shown.append({ "details", details ? details->toPlainText() : QStringLiteral("(none)") });
                    box->accept();
                });
                // Both the message and the detail of the thrown error are the markup string.
                RunShowingErrors(nullptr, [] { throw NetworkError(hostile, hostile); });
                return shown;
            } },
        { "header editor: stored dates in the status panes",
            [&] {
                // The generation date and receive time columns both get the markup; the editor's
                // status labels must show it as stored.
                Sql::exec(demo.cman.db(),
                    QStringLiteral("UPDATE cmanhead SET idgdate = :t, idrtime = :t WHERE idrefno = :r"),
                    { { QStringLiteral("t"), hostile }, { QStringLiteral("r"), refno } });
                TfrmCMAN editor({ dmd, finds, QStringLiteral("somchai"), QStringLiteral("DEMO"), refno });
                editor.show();
                EXPECT_TRUE(QTest::qWaitForWindowExposed(&editor));
                return QList<Shown> { { "generation date", shownText(Child<QLabel>(editor, "stGDate")) },
                    { "receive time", shownText(Child<QLabel>(editor, "stRTime")) } };
            } },
        { "designer: a template file in the error line",
            [&] {
                QDir(home.path()).mkpath(QStringLiteral("RPT"));
                const QString path
                    = home.write(QStringLiteral("RPT/t.html"), QStringLiteral("{{#") + hostile + QStringLiteral("}}"));
                const ReportPrint print(demo.cman.db(), home.path(), ini(), QStringLiteral("DEMO"));
                ReportPrintData data = print.read({ {}, QStringLiteral("t.html"), false, false }, { refno });
                TfrmDesigner designer(
                    { path, ReportRenderer::readTemplate(path), std::move(data.manifests.front()), data.variables });
                designer.show();
                EXPECT_TRUE(QTest::qWaitForWindowExposed(&designer));
                return QList<Shown> { { "error line", shownText(Child<QLabel>(designer, "stError")) } };
            } },
        { "main window: a stored user name in the status bar",
            [&] {
                // A user whose name is the markup string, with an empty password, in mailbox DEMO.
                Sql::exec(demo.cman.db(),
                    QStringLiteral(
                        "INSERT INTO userlogin (iduser, idpassword, idbox, stadmin) VALUES (:u, '', 'DEMO', 'N')"),
                    { { QStringLiteral("u"), hostile } });
                // The main window gets its own data module on the same home path.
                TDMD own(home.path());
                TfrmCmanMain window(own);
                QSignalSpy started(&window, &TfrmCmanMain::startupFinished);
                ModalScript script;
                // The login dialog is answered with the markup string as user and an empty
                // password, and Return submits it.
                script.on<TfrmLogin>([](TfrmLogin *login) {
                    retype(Child<TVxRzButtonEdit>(*login, "tbxUser"), hostile);
                    retype(Child<TVxRzButtonEdit>(*login, "tbxPassword"), QString());
                    pressKey(Qt::Key_Return);
                });
                window.show();
                // Waits up to 30 seconds, then accepts a startup that finished before the wait
                // began.
                EXPECT_TRUE(started.wait(30000) || started.count() > 0);
                QList<Shown> shown { { "user", shownText(Child<QLabel>(window, "stUserLogin")) } };
                window.close();
                return shown;
            } },
    };
    for (const auto &path : paths) {
        SCOPED_TRACE(path.name);
        const QList<Shown> shown = path.feed();
        // A path whose window never ran its steps returns nothing, and that is a failure rather
        // than a pass with no checks.
        ASSERT_FALSE(shown.isEmpty());
        for (const Shown &place : shown)
            EXPECT_THAT(str(place.text), HasSubstr(str(hostile))) << place.place;
    }
}

// The boxes the windows ask with answer keys as QMessageBox's own do:
// Return takes the named default button, else the first that accepts;
// Escape the one that declines.
TEST(PlainMessageBox, KeysAnswerAsQMessageBoxOwnAndTheTextStaysPlain)
{
    using Box = QMessageBox;
    const struct
    {
        const char *name;
        std::function<Box::StandardButton()> ask;
        Qt::Key key;
        Box::StandardButton answer;
    } cases[] = {
        { "question, Return", [] { return PlainMessageBox::question(nullptr, {}, hostile); }, Qt::Key_Return,
            Box::Yes },
        { "question, Escape", [] { return PlainMessageBox::question(nullptr, {}, hostile); }, Qt::Key_Escape, Box::No },
        { "question defaulting to No, Return",
            [] { return PlainMessageBox::question(nullptr, {}, hostile, Box::Yes | Box::No, Box::No); }, Qt::Key_Return,
            Box::No },
        { "Ok or Cancel defaulting to Cancel, Return",
            [] { return PlainMessageBox::question(nullptr, {}, hostile, Box::Ok | Box::Cancel, Box::Cancel); },
            Qt::Key_Return, Box::Cancel },
        { "information, Return", [] { return PlainMessageBox::information(nullptr, {}, hostile); }, Qt::Key_Return,
            Box::Ok },
        { "warning, Escape", [] { return PlainMessageBox::warning(nullptr, {}, hostile); }, Qt::Key_Escape, Box::Ok },
        { "critical, Return", [] { return PlainMessageBox::critical(nullptr, {}, hostile); }, Qt::Key_Return, Box::Ok },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString shown;
        ModalScript script;
        script.on<QMessageBox>([&](QMessageBox *box) {
            // The label is read before the key press closes the box.
            shown = shownText(box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")));
            pressKey(c.key);
        });
        EXPECT_EQ(c.ask(), c.answer);
        EXPECT_EQ(script.stepsRun(), 1);
        // Exact equality: the label must show the markup string exactly as given.
        EXPECT_EQ(shown, hostile);
    }
}

} // namespace
