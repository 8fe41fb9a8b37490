/*
 * Tests the store that saves, loads, removes and copies manifest headers, with a second connection
 * reading committed state and, in one test, acting as another workstation. New manifests and
 * copies draw their reference number from the mailbox counter in ediuser: the box followed by the
 * counter plus one, nine digits wide. save takes the row loaded earlier and refuses with
 * ChangedElsewhereError when the stored header has since changed or been deleted, unless its last
 * argument asks to overwrite. Failing saves, removes and copies are compared with snapshot() to
 * show that nothing was written, the counter included.
 */
#include "manifest/ManifestHeaderStore.h"
#include "CoreError.h"
#include "db/DbConnection.h"
#include "manifest/HeaderFields.h"
#include "support/ManifestTestDb.h"

using namespace manifesttest;

namespace {

const QString box = QStringLiteral("ABCD");
const QString clerk = QString::fromUtf8("สมชาย");

class ManifestHeaderStoreTest : public ManifestTestDb
{
protected:
    void SetUp() override
    {
        ManifestTestDb::SetUp();
        // The mailbox counter starts at 123, so the first number drawn in any test is
        // ABCD000000124.
        insert(QStringLiteral("ediuser"),
            { { QStringLiteral("idbox"), box }, { QStringLiteral("refnum"), QStringLiteral("000000123") } });
    }

    // What the editor hands over for a new manifest.
    static QVariantMap shown(const QString &refno = {})
    {
        // An empty idrefno means a new manifest whose number save draws itself; the index fields
        // are integers, as the check of idcontainertypeindex relies on.
        return { { "idrefno", refno }, { "idmsgfn", "9-Original" }, { "idmsgfnindex", 1 },
            { "idprocessind", "23-Import" }, { "idmodetrans", u8("3-ทางรถยนต์, คนเดินทางบก") }, { "idmbl", "MBL-1" },
            { "idfreightbranch", "000000" }, { "idcontainertype", "8-FCL" }, { "idcontainertypeindex", 2 },
            { "idcarlicense", u8("70-1234") }, { "idcararrivaldate", "09/05/2026" } };
    }

    QVariantMap stored(const QString &refno)
    {
        const auto all = rows(observer(), QStringLiteral("SELECT * FROM cmanhead WHERE idrefno = :r"),
            { { QStringLiteral("r"), refno } });
        return all.isEmpty() ? QVariantMap() : all.first();
    }

    // Committed rows of the manifest's tables, one text each, for comparing states.
    QStringList snapshot()
    {
        QStringList all;
        // ediuser is included so that a failed save or copy that still used up a reference number
        // shows as a difference.
        for (const char *sql : { "SELECT CONCAT_WS('|', idrefno, idstatus, idmbl, iduserpg) FROM cmanhead ORDER BY id",
                 "SELECT CONCAT_WS('|', idrefno, iditem, idstatus, idlastitem) FROM cmandetail ORDER BY id",
                 "SELECT CONCAT_WS('|', idrefno, iditem, idcode) FROM dgdtail ORDER BY id",
                 "SELECT CONCAT_WS('|', idrefno, iditem, idconno) FROM ctndtail ORDER BY id",
                 "SELECT CONCAT_WS('|', idbox, refnum) FROM ediuser" })
            all << column(observer(), QString::fromLatin1(sql));
        return all;
    }

    void addStoredManifest(const QString &refno, const QString &status, const QString &control)
    {
        // Columns the editor does not write (iddocnumber, idjobno, idgdate) are filled so tests
        // can see whether a save keeps them.
        insert(QStringLiteral("cmanhead"),
            { { "idrefno", refno }, { "idbox", box }, { "idstatus", status }, { "idreceivedcontrol", control },
                { "iddocnumber", "DOC-1" }, { "idmbl", "MBL-OLD" }, { "idjobno", "JOB-9" },
                { "idgdate", "2026/05/01" } });
        // Two items, each with one goods line and one container line, both items stored with
        // idlastitem N.
        for (const char *item : { "0001", "0002" }) {
            insert(QStringLiteral("cmandetail"),
                { { "idrefno", refno }, { "iditem", item }, { "idstatus", status }, { "idlastitem", "N" } });
            insert(QStringLiteral("dgdtail"), { { "idrefno", refno }, { "iditem", item }, { "idcode", "DG" } });
            insert(QStringLiteral("ctndtail"), { { "idrefno", refno }, { "iditem", item }, { "idconno", "C" } });
        }
    }

    // Built on db(), while stored() and snapshot() read through observer().
    ManifestHeaderStore store { db() };
};

TEST_F(ManifestHeaderStoreTest, NewManifestGetsTheNextNumberOfTheMailbox)
{
    // An absent StoredRow together with an empty number makes save create the manifest.
    const auto saved = store.save(shown(), StoredRow(), clerk, box, false);
    EXPECT_EQ(str(saved.refNo), "ABCD000000124");
    EXPECT_TRUE(saved.row.exists());
    const QVariantMap row = stored(saved.refNo);
    EXPECT_EQ(row.value("idstatus").toString(), u"N");
    EXPECT_EQ(row.value("iduserpg").toString(), clerk);
    EXPECT_EQ(row.value("idbox").toString(), box);
    EXPECT_EQ(row.value("idcarlicense").toString(), u8("70-1234"));
    EXPECT_EQ(row.value("idcontainertypeindex").toInt(), 2);
    // The counter must be advanced to the number used.
    EXPECT_EQ(str(column(observer(), QStringLiteral("SELECT refnum FROM ediuser")).join(u',')), "000000124");
}

TEST_F(ManifestHeaderStoreTest, SaveUpdatesTheHeaderAndSetsItsItemsBackToNew)
{
    const QString refno = QStringLiteral("ABCD000000050");
    addStoredManifest(refno, QStringLiteral("W"), QString());
    // The stored status W makes the reset to N visible.
    const StoredRow opened = store.load(refno);
    QVariantMap values = shown(refno);
    values["idmbl"] = QStringLiteral("MBL-NEW");
    const auto saved = store.save(values, opened, clerk, box, false);
    EXPECT_EQ(saved.refNo, refno);
    const QVariantMap row = stored(refno);
    EXPECT_EQ(row.value("idmbl").toString(), u"MBL-NEW");
    EXPECT_EQ(row.value("idstatus").toString(), u"N");
    // Columns the editor does not write stay.
    EXPECT_EQ(row.value("iddocnumber").toString(), u"DOC-1");
    EXPECT_EQ(row.value("idgdate").toString(), u"2026/05/01");
    // Both items go back to N and the highest item is marked as the last one, Y, although both
    // were stored with N.
    EXPECT_EQ(strs(column(observer(),
                  QStringLiteral("SELECT CONCAT(iditem, idstatus, idlastitem) FROM cmandetail "
                                 "ORDER BY iditem"))),
        (std::vector<std::string> { "0001NN", "0002NY" }));
    // The row returned is the one stored now: the next save compares with it.
    EXPECT_NO_THROW(store.save(values, saved.row, clerk, box, false));
}

TEST_F(ManifestHeaderStoreTest, HostileTextIsStoredAsTypedOrRefusedWithNothingChanged)
{
    const QString refno = QStringLiteral("ABCD000000050");
    addStoredManifest(refno, QStringLiteral("N"), QString());
    const QString typed[] = { QStringLiteral("it's \"quoted\""), QStringLiteral("C:\\temp\\x\\'"),
        QStringLiteral("'; DROP TABLE cmanhead; --"), u8("ใบตราส่งหลัก") };
    // Every field at once, each text cut to what its field takes.
    for (const QString &text : typed) {
        QVariantMap values = shown(refno);
        // Each text goes into every stored field except the number, cut to the field's width, so
        // quotes, backslashes and SQL text are stored as data and must read back exactly.
        for (const EditorField &field : HeaderFields())
            if (field.stored && field.column != u"idrefno")
                values[field.column] = text.left(field.width);
        store.save(values, store.load(refno), clerk, box, false);
        const QVariantMap row = stored(refno);
        for (const EditorField &field : HeaderFields()) {
            if (!field.stored || field.column == u"idrefno")
                continue;
            EXPECT_EQ(str(row.value(field.column).toString()), str(text.left(field.width))) << str(field.column);
        }
    }
    // Text the column cannot hold is refused naming the column; nothing is
    // written, not even the number a new manifest would have drawn.
    const QStringList before = snapshot();
    // An emoji outside the Basic Multilingual Plane and a 10000-digit string, both expected to be
    // refused for idmbl.
    for (const QString &text : { u8("MBL 😀"), QString(10000, u'9') }) {
        QVariantMap values = shown(refno);
        values["idmbl"] = text;
        // Each text is tried on the existing manifest and as a new one; for the new one the number
        // is cleared so save would draw from the counter, which snapshot() then shows untouched.
        for (const StoredRow &opened : { store.load(refno), StoredRow() }) {
            if (!opened.exists())
                values["idrefno"] = QString();
            // Any exception other than DatabaseError escapes and fails the test.
            try {
                store.save(values, opened, clerk, box, false);
                ADD_FAILURE() << "stored " << str(text.left(20));
            } catch (const DatabaseError &error) {
                EXPECT_TRUE(error.message().contains(u"idmbl")) << str(error.message());
            }
        }
    }
    EXPECT_EQ(snapshot(), before);
}

TEST_F(ManifestHeaderStoreTest, SecondSaveOfAChangedHeaderIsToldAndMayOverwrite)
{
    const QString refno = QStringLiteral("ABCD000000050");
    addStoredManifest(refno, QStringLiteral("N"), QString());
    // A second connection with its own store acts as another workstation working on the same
    // manifest.
    DbConnection other(TestServer::uniqueName(QStringLiteral("other")));
    ASSERT_TRUE(other.open(m_db.param()));
    ManifestHeaderStore otherStore(other.database());

    const StoredRow openedHere = store.load(refno);
    const StoredRow openedThere = otherStore.load(refno);
    QVariantMap there = shown(refno);
    there["idmbl"] = QStringLiteral("THERE");
    // The other workstation saves first, so the row opened here is now stale.
    otherStore.save(there, openedThere, QStringLiteral("other"), box, false);

    QVariantMap here = shown(refno);
    here["idmbl"] = QStringLiteral("HERE");
    const QStringList before = snapshot();
    try {
        store.save(here, openedHere, clerk, box, false);
        ADD_FAILURE() << "the change of the other workstation was overwritten";
    } catch (const ChangedElsewhereError &error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("Another workstation has changed manifest ") + refno))
            << str(error.message());
    }
    // The refused save wrote nothing.
    EXPECT_EQ(snapshot(), before);

    // Reloaded, the save goes through; or overwriting without reloading.
    EXPECT_NO_THROW(store.save(here, store.load(refno), clerk, box, false));
    EXPECT_EQ(stored(refno).value("idmbl").toString(), u"HERE");
    there["idmbl"] = QStringLiteral("THERE AGAIN");
    // openedThere is still the row from before its first save, so without overwrite it is refused
    // again; with true it replaces the header.
    EXPECT_THROW(otherStore.save(there, openedThere, QStringLiteral("other"), box, false), ChangedElsewhereError);
    otherStore.save(there, openedThere, QStringLiteral("other"), box, true);
    EXPECT_EQ(stored(refno).value("idmbl").toString(), u"THERE AGAIN");

    // Deleted elsewhere: told as well; overwriting stores it again.
    const StoredRow opened = store.load(refno);
    otherStore.remove(refno);
    try {
        store.save(here, opened, clerk, box, false);
        ADD_FAILURE() << "saved over a deletion";
    } catch (const ChangedElsewhereError &error) {
        EXPECT_TRUE(error.message().contains(u"deleted")) << str(error.message());
    }
    // With overwrite the save stores the manifest again although its header was removed.
    store.save(here, opened, clerk, box, true);
    EXPECT_EQ(stored(refno).value("idmbl").toString(), u"HERE");
}

TEST_F(ManifestHeaderStoreTest, DeleteRemovesHeaderItemsAndLinesOrNothing)
{
    const QString refno = QStringLiteral("ABCD000000050");
    const QString kept = QStringLiteral("ABCD000000051");
    addStoredManifest(refno, QStringLiteral("N"), QString());
    addStoredManifest(kept, QStringLiteral("N"), QString());

    // A failure at the last table leaves the manifest as it was.
    Sql::exec(db(),
        QStringLiteral("CREATE TRIGGER refuse_ctn BEFORE DELETE ON ctndtail FOR EACH ROW "
                       "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'container lines are kept'"));
    // The trigger makes the delete fail on the container lines; the unchanged snapshot shows that
    // the tables deleted before it were restored.
    const QStringList before = snapshot();
    try {
        store.remove(refno);
        ADD_FAILURE() << "no failure";
    } catch (const DatabaseError &error) {
        EXPECT_TRUE(error.message().contains(u"container lines are kept")) << str(error.message());
    }
    EXPECT_EQ(snapshot(), before);

    Sql::exec(db(), QStringLiteral("DROP TRIGGER refuse_ctn"));
    store.remove(refno);
    // Only the second manifest's rows remain in each of the four tables.
    for (const char *table : { "cmanhead", "cmandetail", "dgdtail", "ctndtail" })
        EXPECT_EQ(
            str(column(observer(), QStringLiteral("SELECT DISTINCT idrefno FROM %1").arg(QString::fromLatin1(table)))
                    .join(u',')),
            str(kept))
            << table;
}

TEST_F(ManifestHeaderStoreTest, CopyMakesAnUncontrolledNewManifestWithItemsAndLines)
{
    const QString refno = QStringLiteral("ABCD000000050");
    addStoredManifest(refno, QStringLiteral("A"), QStringLiteral("A0012345678901234"));
    // Copying a controlled manifest (status A, with a received control number) draws the next
    // number, clears status, control and document number, and keeps the rest, e.g. idmbl.
    const auto copied = store.copy(refno, clerk, box);
    EXPECT_EQ(str(copied.refNo), "ABCD000000124");
    EXPECT_TRUE(copied.row.exists());
    const QVariantMap row = stored(copied.refNo);
    EXPECT_EQ(row.value("idstatus").toString(), u"N");
    EXPECT_EQ(row.value("idreceivedcontrol").toString(), QString());
    EXPECT_EQ(row.value("iddocnumber").toString(), QString());
    EXPECT_EQ(row.value("idmbl").toString(), u"MBL-OLD");
    // Items and both kinds of lines come along with their item numbers, in id order.
    for (const char *table : { "cmandetail", "dgdtail", "ctndtail" })
        EXPECT_EQ(
            strs(column(observer(),
                QStringLiteral("SELECT iditem FROM %1 WHERE idrefno = :r ORDER BY id").arg(QString::fromLatin1(table)),
                { { QStringLiteral("r"), copied.refNo } })),
            (std::vector<std::string> { "0001", "0002" }))
            << table;

    // A mailbox without a counter cannot give the number: nothing is copied.
    const QStringList before = snapshot();
    // ZZZZ has no ediuser row, so no number can be drawn and the copy is refused before anything
    // is written.
    EXPECT_THROW(store.copy(refno, clerk, QStringLiteral("ZZZZ")), InputError);
    EXPECT_EQ(snapshot(), before);
}

} // namespace
