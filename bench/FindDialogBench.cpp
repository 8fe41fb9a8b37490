// The find dialog over a reference table of 100 000 ports (medians of 7
// runs), each figure as a ratio to the raw select of all rows through the
// client library (mysql_use_result, every value read), measured in the same
// run:
//  (a) from the find call (F2 on a port field) to the dialog shown with its
//      first rows painted;
//  (b) from the find call to the whole list in the dialog, sorted, with the
//      starting row current.
// It also prints the longest time the window thread did not get to its event
// loop while the dialog was open (a 1 ms timer's longest gap).
// For reference it also times the whole list read into a ResultTable on the
// window thread.

#include "BenchSupport.h"
#include "datamodule/TDMD.h"
#include "db/ResultTable.h"
#include "db/SchemaInstaller.h"
#include "db/Sql.h"
#include "lookups/FindListLoader.h"
#include "lookups/FindService.h"
#include "lookups/TfrmFind.h"
#include "support/TestServer.h"
#include "support/WindowChild.h"
#include "widgets/DataGrid.h"
#include "widgets/TVxRzButtonEdit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <mysql.h>
#include <vector>

namespace {

constexpr int rows = 100000;
constexpr int runs = 7;

// Times one find dialog: its first paint after it is shown and the arrival
// of the whole list; then closes it.
class DialogWatch : public QObject
{
public:
    explicit DialogWatch(const QElapsedTimer &clock)
        : m_clock(clock)
    {
        qApp->installEventFilter(this);
        m_tick.setInterval(1);
        connect(&m_tick, &QTimer::timeout, this, &DialogWatch::tick);
    }
    ~DialogWatch() override { qApp->removeEventFilter(this); }

    double firstPaint = -1;
    double complete = -1;
    int rowsShownFirst = 0;
    double longestStall = 0;
    QString startRow;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && !m_dialog) {
            if (auto *dialog = qobject_cast<TfrmFind *>(watched)) {
                m_dialog = dialog;
                m_tick.start();
                Child<DataGrid>(*dialog, "DBG")->viewport()->installEventFilter(this);
                if (dialog->isComplete())
                    finished();
                else
                    connect(dialog, &TfrmFind::listCompleted, this, &DialogWatch::finished);
            }
        } else if (event->type() == QEvent::Paint && m_dialog
            && watched == Child<DataGrid>(*m_dialog, "DBG")->viewport() && firstPaint < 0) {
            // Time to the end of this paint.
            QTimer::singleShot(0, this, [this] {
                if (firstPaint < 0)
                    firstPaint = m_clock.nsecsElapsed() / 1e9;
                rowsShownFirst = m_dialog->table()->rowCount();
                closeWhenDone();
            });
        }
        return false;
    }

private:
    void tick()
    {
        const double now = m_clock.nsecsElapsed() / 1e9;
        if (m_lastTick >= 0)
            longestStall = std::max(longestStall, now - m_lastTick);
        m_lastTick = now;
    }
    void finished()
    {
        tick(); // the swap ran since the last tick
        complete = m_clock.nsecsElapsed() / 1e9;
        startRow = m_dialog->table()->text(Child<DataGrid>(*m_dialog, "DBG")->currentRow(), QStringLiteral("IPCCDE"));
        closeWhenDone();
    }
    void closeWhenDone()
    {
        if (firstPaint >= 0 && complete >= 0) {
            m_tick.stop();
            m_dialog->reject();
        }
    }

    const QElapsedTimer &m_clock;
    TfrmFind *m_dialog = nullptr;
    QTimer m_tick;
    double m_lastTick = -1;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestDatabase db;
    InstallSchema(db.param(), DatabaseKind::Reference);
    bench::fillPorts(db.db(), rows);
    const QString middle = Sql::scalar(
        db.db(), QStringLiteral("SELECT IPCCDE FROM refipc ORDER BY IPCCDE LIMIT 1 OFFSET %1").arg(rows / 2))
                               .toString();

    TempHome home;
    TDMD dmd(home.path());
    if (!dmd.UniCNT_REF.open(db.param())) {
        std::fprintf(stderr, "connection: %s\n", dmd.UniCNT_REF.lastError().toUtf8().constData());
        return 1;
    }
    FindService finds(dmd);
    QWidget form;
    auto *field = new TVxRzButtonEdit;
    field->setText(middle);
    (new QVBoxLayout(&form))->addWidget(field);
    form.move(200, 100);
    form.show();
    QApplication::processEvents();

    std::vector<double> raw, shown, complete, load, stall;
    int pageRows = 0;
    for (int run = 0; run < runs; ++run) {
        raw.push_back(bench::rawReadSeconds(db.param(), { "select * from refipc" }));
        {
            QElapsedTimer timer;
            timer.start();
            ResultTable table;
            table.load(db.db(), QStringLiteral("select * from refipc"));
            load.push_back(timer.nsecsElapsed() / 1e9);
        }

        QElapsedTimer clock;
        DialogWatch watch(clock);
        clock.start();
        finds.FindREFIPC(field, QStringLiteral("IPCCDE"), middle);
        if (watch.firstPaint < 0 || watch.complete < 0 || watch.startRow != middle) {
            std::fprintf(stderr, "run %d: dialog not timed (start row %s)\n", run, watch.startRow.toUtf8().constData());
            return 1;
        }
        shown.push_back(watch.firstPaint);
        complete.push_back(watch.complete);
        pageRows = watch.rowsShownFirst;
        stall.push_back(watch.longestStall);
        FindListLoader::waitForAll();
    }
    const double r = bench::median(raw), s = bench::median(shown), c = bench::median(complete);
    std::printf(
        "find dialog on %d ports, starting on %s (medians of %d runs)\n", rows, middle.toUtf8().constData(), runs);
    std::printf("    raw select of all rows (client library): %7.1f ms\n", r * 1e3);
    std::printf("    (a) shown, first rows painted (%d rows): %7.1f ms   ratio %.2f\n", pageRows, s * 1e3, s / r);
    std::printf("    (b) whole list in, sorted, start row:   %7.1f ms   ratio %.2f\n", c * 1e3, c / r);
    std::printf("    longest stall of the window thread while open: %.1f ms\n", bench::median(stall) * 1e3);
    std::printf(
        "    for reference, ResultTable load of all rows on the window thread: %.1f ms\n", bench::median(load) * 1e3);
    return 0;
}
