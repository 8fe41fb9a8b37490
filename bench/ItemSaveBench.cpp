// Saving one item of a manifest (the row written and the manifest's item
// marks renewed, in one transaction) in a manifest of 9 999 items, as a ratio
// to the same save in a manifest of 10 items, measured in the same run
// (medians of 31 saves each, alternating). The same for a new item (numbered
// under the manifest's lock) added to 9 998 and to 10 items, deleted again
// after each run. For reference it also times the renewal of the item marks
// that writes every item of the large manifest.

#include "BenchSupport.h"
#include "db/SchemaInstaller.h"
#include "db/Sql.h"
#include "manifest/ItemStore.h"
#include "manifest/LastEntryMarks.h"
#include "support/TestServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <vector>

namespace {

constexpr int runs = 31;

// A manifest of items items with the values a border office enters.
void generate(const QSqlDatabase &db, const QString &idrefno, int items)
{
    Sql::exec(db, QStringLiteral("INSERT INTO cmanhead (idrefno, idbox, idstatus) VALUES (:r, 'BNCH', 'N')"),
        { { QStringLiteral("r"), idrefno } });
    Sql::exec(db,
        QStringLiteral(
            "INSERT INTO cmandetail (idrefno, iditem, idspname, idspcp, idspstreet, idsppostcode, idspcountry, "
            "idcnname, idcncp, idcnpostcode, idcncountry, idgross, idgrossunit, idpackage, idpackageunit, "
            "idshippingmark, iddscgoods, idcargotype, idcargotypeindex, idcargomove, idcargomoveindex, idhbl, "
            "idstatus, idlastitem) "
            "SELECT :r, LPAD(seq, 4, '0'), 'บริษัท ส่งออกสาธิต จำกัด', 'บริษัท ส่งออกสาธิต จำกัด', '99 ถนนมิตรภาพ', "
            "'43000', 'TH', 'Lao Import Co., Ltd.', 'Lao Import Co., Ltd.', '01000', 'LA', seq * 1.5, 'KGM', seq, "
            "'PK', CONCAT('MARK ', seq), CONCAT('ผ้าไหม ', seq, ' ม้วน'), '1-General', 0, '3-Transhipment', 0, "
            "CONCAT('HBL', seq), 'N', IF(seq = %1, 'Y', 'N') FROM seq_1_to_%1")
            .arg(items),
        { { QStringLiteral("r"), idrefno } });
}

QVariantMap valuesOf(int run)
{
    return { { QStringLiteral("idhbl"), QStringLiteral("HBL-RUN-%1").arg(run) },
        { QStringLiteral("idgross"), 100.0 + run }, { QStringLiteral("idpackage"), run },
        { QStringLiteral("iddscgoods"), QStringLiteral("ผ้าไหม %1 ม้วน").arg(run) } };
}

double saveSeconds(ItemStore &store, const QString &iditem, int run)
{
    const StoredRow asLoaded = store.load(iditem);
    QElapsedTimer timer;
    timer.start();
    store.save(iditem, valuesOf(run), asLoaded, QStringLiteral("bench"), QStringLiteral("BNCH"));
    return timer.nsecsElapsed() / 1e9;
}

// A new item saved, then deleted again (not timed).
double newItemSeconds(ItemStore &store, int run)
{
    QElapsedTimer timer;
    timer.start();
    const StoredRow saved = store.save({}, valuesOf(run), {}, QStringLiteral("bench"), QStringLiteral("BNCH"));
    const double seconds = timer.nsecsElapsed() / 1e9;
    store.remove(saved.value(QStringLiteral("iditem")).toString());
    return seconds;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    try {
        TestDatabase db;
        InstallSchema(db.param(), DatabaseKind::Manifest);
        const QString large = QStringLiteral("BNCH000000001");
        const QString small = QStringLiteral("BNCH000000002");
        const QString largeForNew = QStringLiteral("BNCH000000003");
        const QString smallForNew = QStringLiteral("BNCH000000004");
        generate(db.db(), large, 9999);
        generate(db.db(), small, 10);
        generate(db.db(), largeForNew, 9998);
        generate(db.db(), smallForNew, 10);
        Sql::exec(db.db(), QStringLiteral("ANALYZE TABLE cmandetail"));

        ItemStore largeStore(db.db(), large);
        ItemStore smallStore(db.db(), small);
        ItemStore largeNewStore(db.db(), largeForNew);
        ItemStore smallNewStore(db.db(), smallForNew);
        std::vector<double> largeTimes, smallTimes, largeNew, smallNew, allMarks;
        for (int run = 0; run < runs; ++run) {
            smallTimes.push_back(saveSeconds(smallStore, QStringLiteral("0005"), run));
            largeTimes.push_back(saveSeconds(largeStore, QStringLiteral("5000"), run));
            smallNew.push_back(newItemSeconds(smallNewStore, run));
            largeNew.push_back(newItemSeconds(largeNewStore, run));
        }
        for (int run = 0; run < 5; ++run) {
            QElapsedTimer timer;
            timer.start();
            Sql::exec(db.db(), QStringLiteral("UPDATE cmandetail SET idlastitem = 'N' WHERE idrefno = :r"),
                { { QStringLiteral("r"), large } });
            AddLastCManDetail(db.db(), large);
            allMarks.push_back(timer.nsecsElapsed() / 1e9);
        }
        const double largeMedian = bench::median(largeTimes);
        const double smallMedian = bench::median(smallTimes);
        std::printf("item save, 10 items:             %8.3f ms (median of %d)\n", smallMedian * 1e3, runs);
        std::printf("item save, 9 999 items:          %8.3f ms (median of %d)\n", largeMedian * 1e3, runs);
        std::printf("ratio 9 999 / 10 items:          %8.2f (target <= 1.5)\n", largeMedian / smallMedian);
        std::printf("new item, 10 items:              %8.3f ms (median of %d)\n", bench::median(smallNew) * 1e3, runs);
        std::printf("new item, 9 998 items:           %8.3f ms (median of %d)\n", bench::median(largeNew) * 1e3, runs);
        std::printf("ratio 9 998 / 10 items:          %8.2f (target <= 1.5)\n",
            bench::median(largeNew) / bench::median(smallNew));
        std::printf("reference: marks of every item:  %8.3f ms (median of 5)\n", bench::median(allMarks) * 1e3);
    } catch (const CoreError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}
