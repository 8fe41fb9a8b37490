#pragma once

#include <QMainWindow>

class QTableWidget;
class TDMD;

// Start window: opens the four connections of cman.ini and shows the state of each.
class ConnectionStateWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit ConnectionStateWindow(TDMD &dmd, QWidget *parent = nullptr);

    // Opens (or reopens) the connections and fills the table.
    void openConnections();
    QTableWidget *table() const { return m_table; }

private:
    TDMD &m_dmd;
    QTableWidget *m_table;
};
