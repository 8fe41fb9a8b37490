/*
 * GUI tests of the TfrmDesigner template editor over a test database holding one manifest header
 * and a one-line template RPT/t.html in a temporary home. SetUp reads the manifest through
 * ReportPrint and hands the designer the template path, its text, the filled manifest and the
 * variables. The tests then type into mmTemplate and watch the preview (pvPages and previewed()),
 * the stError label and the file on disk. The first test checks that the preview follows edits and
 * keeps the last good render when the template breaks. The second checks that Save writes a new
 * file and that closing with changes asks Yes, No or Cancel.
 */
#include "print/TfrmDesigner.h"
#include "gui/app/ModalScript.h"
#include "print/ReportPrint.h"
#include "support/ManifestTestDb.h"
#include "support/WindowChild.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

using manifesttest::ManifestTestDb;

// A one-line template in the designer with the manifest AB01000000001.
class TfrmDesignerTest : public ManifestTestDb
{
protected:
    void SetUp() override
    {
        ManifestTestDb::SetUp();
        // The driver name SOMCHAI is not in the template yet; the first test adds a placeholder
        // for it and waits for it to appear.
        insert(QStringLiteral("cmanhead"),
            { { QStringLiteral("idrefno"), refno }, { QStringLiteral("idbox"), QStringLiteral("AB01") },
                { QStringLiteral("iddrivername"), QStringLiteral("SOMCHAI") } });
        // RPT must exist before the template can be written into it.
        ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("RPT")));
        path = home.write(QStringLiteral("RPT/t.html"), original);
        const PrintVariant variant { {}, QStringLiteral("t.html"), false, false };
        const ReportPrint print(db(), home.path(), home.file(QStringLiteral("cman.ini")), QStringLiteral("AB01"));
        // Read for the single refno, so manifests.front() is that manifest. It is moved into the
        // designer's inputs.
        ReportPrintData data = print.read(variant, { refno });
        designer = std::make_unique<TfrmDesigner>(TfrmDesigner::Inputs {
            path, ReportRenderer::readTemplate(path), std::move(data.manifests.front()), data.variables });
        designer->show();
        // The window must be exposed before mouse clicks and key presses reach its widgets.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(designer.get()));
    }

    QString onDisk() const
    {
        QFile file(path);
        // EXPECT rather than ASSERT because gtest's ASSERT needs a void function. On failure the
        // text read back is empty and the comparisons that follow fail too.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QString::fromUtf8(file.readAll());
    }

    // Types keys at the end of the template.
    void typeAtEnd(const QString &keys)
    {
        // Clicking the viewport gives the editor focus; Ctrl+End then puts the cursor at the end
        // of the whole text.
        QTest::mouseClick(Child<QPlainTextEdit>(*designer, "mmTemplate")->viewport(), Qt::LeftButton);
        pressKey(Qt::Key_End, Qt::ControlModifier);
        typeKeys(keys);
    }

    // The preview updates asynchronously, so checks poll for up to 5 seconds.
    bool waitFor(const std::function<bool()> &shown) { return QTest::qWaitFor(shown, 5000); }

    const QString refno = QStringLiteral("AB01000000001");
    // A DTSM section around idrefno; the first test expects it to render as one page holding the
    // refno.
    const QString original = QStringLiteral("<p>{{#DTSM}}{{idrefno}}{{/DTSM}}</p>");
    TempHome home;
    QString path;
    std::unique_ptr<TfrmDesigner> designer;
};

TEST_F(TfrmDesignerTest, PreviewFollowsTheEditsAndKeepsTheLastGoodPages)
{
    EXPECT_TRUE(designer->previewed().html.contains(refno));
    EXPECT_EQ(Child<QPrintPreviewWidget>(*designer, "pvPages")->pageCount(), 1);

    // page-break-before makes the added section start a second preview page.
    typeAtEnd(QStringLiteral("<p style=\"page-break-before: always\">{{#DTSM}}{{iddrivername}}{{/DTSM}}</p>"));
    ASSERT_TRUE(waitFor([&] { return designer->previewed().html.contains(QStringLiteral("SOMCHAI")); }));
    EXPECT_EQ(Child<QPrintPreviewWidget>(*designer, "pvPages")->pageCount(), 2);

    // An unclosed section: its error is shown, the pages stay.
    const QString good = designer->previewed().html;
    // Opens a DTSD section with no closing tag. It is 9 characters long, which the 9 Backspaces
    // below remove.
    typeKeys(QStringLiteral("{{#DTSD}}"));
    ASSERT_TRUE(waitFor([&] { return Child<QLabel>(*designer, "stError")->isVisible(); }));
    // The error message names the template file with the platform's separators.
    EXPECT_TRUE(Child<QLabel>(*designer, "stError")->text().contains(QDir::toNativeSeparators(path)))
        << Child<QLabel>(*designer, "stError")->text().toStdString();
    EXPECT_EQ(designer->previewed().html, good);
    EXPECT_EQ(Child<QPrintPreviewWidget>(*designer, "pvPages")->pageCount(), 2);
    // Edits alone never touch the file; only Save writes it.
    EXPECT_EQ(onDisk(), original);

    for (int i = 0; i < 9; ++i)
        pressKey(Qt::Key_Backspace);
    ASSERT_TRUE(waitFor([&] { return !Child<QLabel>(*designer, "stError")->isVisible(); }));
    // Fixing the error hides the label but still writes nothing.
    EXPECT_EQ(onDisk(), original);
}

TEST_F(TfrmDesignerTest, SaveReplacesTheFileAndClosingAsksForUnsavedChanges)
{
    // The old file stays whole under a second name: Save writes a new file.
    const QString before = home.file(QStringLiteral("RPT/before.html"));
    // before.html shares the file's data through a hard link. If Save rewrote t.html in place,
    // before.html would show the new text too; still reading the original proves Save created a
    // new file under the name.
    std::filesystem::create_hard_link(path.toStdString(), before.toStdString());
    typeAtEnd(QStringLiteral("<p>one</p>"));
    QTest::mouseClick(Child<QPushButton>(*designer, "bSave"), Qt::LeftButton);
    EXPECT_FALSE(designer->isModified());
    EXPECT_EQ(onDisk(), original + QStringLiteral("<p>one</p>"));
    QFile old(before);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(old.readAll()), original);
    // Only the two names remain, so Save leaves no extra file in RPT.
    EXPECT_EQ(QDir(home.file(QStringLiteral("RPT"))).entryList(QDir::Files),
        QStringList({ QStringLiteral("before.html"), QStringLiteral("t.html") }));

    // Unsaved changes: Cancel keeps the window, No leaves the file, Yes saves.
    const QString one = original + QStringLiteral("<p>one</p>");
    // The cases share state in order. Cancel keeps the window open with "two" unsaved. No hides it
    // without saving, while the designer still holds the edit. Yes on the next close then saves
    // it.
    const struct
    {
        QMessageBox::StandardButton answer;
        bool open;
        QString saved;
    } cases[] = {
        { QMessageBox::Cancel, true, one },
        { QMessageBox::No, false, one },
        { QMessageBox::Yes, false, one + QStringLiteral("two") },
    };
    // Typed once before all cases, so every close below meets unsaved changes until Yes saves
    // them.
    typeAtEnd(QStringLiteral("two"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer);
        // Shown again after a case that hid it, so bClose can be clicked.
        if (!designer->isVisible()) {
            designer->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(designer.get()));
        }
        ModalScript script;
        script.on<QMessageBox>(
            [&c](QMessageBox *question) { QTest::mouseClick(question->button(c.answer), Qt::LeftButton); });
        QTest::mouseClick(Child<QPushButton>(*designer, "bClose"), Qt::LeftButton);
        EXPECT_EQ(designer->isVisible(), c.open);
        EXPECT_EQ(onDisk(), c.saved);
    }

    // Closed without changes: no question.
    designer->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(designer.get()));
    ModalScript none;
    // After Yes saved, nothing is modified, so bClose hides the window without a question.
    QTest::mouseClick(Child<QPushButton>(*designer, "bClose"), Qt::LeftButton);
    EXPECT_FALSE(designer->isVisible());
}

} // namespace
