// Lookup speed over a reference table of 100 000 ports, each figure as a
// ratio to a baseline measured in the same run:
//  - opening a find: the find statement into uniQFind and locating the
//    starting row (the last code, so the whole list is searched), against the
//    raw "SELECT *" of the same table read forward-only through QSqlQuery;
//  - one completion keystroke through CompletionIndex, against a linear scan
//    of the codes in code order with startsWith.

#include "BenchSupport.h"
#include "db/SchemaInstaller.h"
#include "db/Sql.h"
#include "lookups/CompletionIndex.h"
#include "lookups/FindDialogGeometry.h"
#include "lookups/Lookups.h"
#include "support/TestServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int rows = 100000;

double rawSelectSeconds(const QSqlDatabase &db)
{
    QElapsedTimer timer;
    timer.start();
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT * FROM refipc"))) {
        std::fprintf(stderr, "raw select: %s\n", Sql::errorText(query).toUtf8().constData());
        std::exit(1);
    }
    qsizetype chars = 0;
    while (query.next())
        chars += query.value(0).toString().size();
    const double seconds = timer.nsecsElapsed() / 1e9;
    return chars > 0 ? seconds : -1;
}

double openFindSeconds(Lookups &lookups, const QString &startCode)
{
    QElapsedTimer timer;
    timer.start();
    QSqlQuery uniQFind;
    lookups.ActUniQFind(FindKind::REFIPC, uniQFind);
    const int row = StartingRow(uniQFind, QStringLiteral("IPCCDE"), startCode);
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (row != rows - 1) {
        std::fprintf(stderr, "starting row %d, expected %d\n", row, rows - 1);
        std::exit(1);
    }
    return seconds;
}

QString linearComplete(const QStringList &codesInOrder, const QString &typed)
{
    for (const QString &code : codesInOrder)
        if (code.startsWith(typed, Qt::CaseInsensitive))
            return code;
    return typed;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestDatabase db;
    InstallSchema(db.param(), DatabaseKind::Reference);
    bench::fillPorts(db.db(), rows);
    Lookups lookups(db.db(), db.db());

    QStringList codes; // in code order
    {
        QSqlQuery query = Sql::exec(db.db(), QStringLiteral("SELECT IPCCDE FROM refipc ORDER BY IPCCDE"));
        while (query.next())
            codes << query.value(0).toString();
    }

    // Opening a find.
    constexpr int runs = 9;
    std::vector<double> find, raw;
    for (int run = 0; run < runs; ++run) {
        raw.push_back(rawSelectSeconds(db.db()));
        find.push_back(openFindSeconds(lookups, codes.last().toLower()));
    }
    const double f = bench::median(find), r = bench::median(raw);
    std::printf("open find on %d rows (median of %d): find + locate %.1f ms, raw select %.1f ms, ratio %.2f\n", rows,
        runs, f * 1e3, r * 1e3, f / r);

    // Completion keystrokes: random codes typed in lower case letter by
    // letter, and as many texts no code begins with.
    QElapsedTimer build;
    build.start();
    const CompletionIndex ports
        = CompletionIndex::fromTable(db.db(), QStringLiteral("refipc"), QStringLiteral("IPCCDE"));
    const double buildSeconds = build.nsecsElapsed() / 1e9;

    QRandomGenerator random(20240601);
    QStringList keystrokes;
    for (int i = 0; i < 400; ++i) {
        const QString code = codes.at(random.bounded(int(codes.size()))).toLower();
        for (int n = 1; n <= code.size(); ++n)
            keystrokes << code.left(n);
        keystrokes << code.left(4) + u'x';
        keystrokes << code + u'9';
    }
    std::vector<double> indexed, scanned;
    qsizetype sink = 0;
    QElapsedTimer timer;
    for (const QString &typed : std::as_const(keystrokes)) {
        timer.start();
        const QString a = ports.complete(typed);
        indexed.push_back(timer.nsecsElapsed());
        timer.start();
        const QString b = linearComplete(codes, typed);
        scanned.push_back(timer.nsecsElapsed());
        if (a != b) {
            std::fprintf(stderr, "completion of %s: index %s, scan %s\n", typed.toUtf8().constData(),
                a.toUtf8().constData(), b.toUtf8().constData());
            return 1;
        }
        sink += a.size();
    }
    const double i = bench::median(indexed), s = bench::median(scanned);
    std::printf("completion keystroke (median of %lld, %d codes, index built in %.1f ms): index %.0f ns, "
                "linear scan %.0f ns, ratio %.4f\n",
        static_cast<long long>(keystrokes.size()), rows, buildSeconds * 1e3, i, s, i / s);
    return sink > 0 ? 0 : 1;
}
