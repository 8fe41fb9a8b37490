/*
 * Opens the connections through OpenConnections and shows the result for each section in a
 * read-only table with four columns. The constructor only builds the empty table, so nothing is
 * shown until openConnections is called. Each call sets the row count to the number of states
 * returned, so a second call replaces the earlier rows.
 */
#include "app/ConnectionStateWindow.h"

#include "db/ConnectionCheck.h"
#include "db/TDMD.h"

#include <QApplication>
#include <QHeaderView>
#include <QTableWidget>

ConnectionStateWindow::ConnectionStateWindow(TDMD &dmd, QWidget *parent)
    : QMainWindow(parent)
    , m_dmd(dmd)
    , m_table(new QTableWidget(0, 4, this))
{
    setWindowTitle(QStringLiteral("Car Manifest"));
    m_table->setHorizontalHeaderLabels(
        { QStringLiteral("Section"), QStringLiteral("Server"), QStringLiteral("Database"), QStringLiteral("State") });
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    setCentralWidget(m_table);
    resize(760, 220);
}

void ConnectionStateWindow::openConnections()
{
    // The wait cursor covers only the opening itself and is lifted before the table is filled.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QList<ConnectionState> states = OpenConnections(m_dmd);
    QApplication::restoreOverrideCursor();
    m_table->setRowCount(static_cast<int>(states.size()));
    for (int row = 0; row < states.size(); ++row) {
        const ConnectionState &state = states.at(row);
        // The columns are section, "server:port", database and state. For example, server "db1"
        // with port 5432 shows as "db1:5432", and a failed connection shows "failed: " followed by
        // its reason.
        const QStringList cells { state.section,
            QStringLiteral("%1:%2").arg(state.param.ServerName).arg(state.param.Port), state.param.DBName,
            state.connected ? QStringLiteral("connected") : QStringLiteral("failed: ") + state.reason };
        for (int column = 0; column < cells.size(); ++column)
            m_table->setItem(row, column, new QTableWidgetItem(cells.at(column)));
    }
    m_table->resizeColumnsToContents();
}
