#pragma once

#include "lookups/FindPageStatement.h"
#include "settings/TDBConnectParam.h"

#include <QObject>
#include <QString>
#include <memory>

class ResultTable;

// Reads a whole find list into a ResultTable on a worker thread, over a
// connection of its own (opened with the given settings and closed again in
// that thread), so the window thread stays free while a large table comes in.
// Destroying the loader while it reads neither waits nor crashes: the read
// finishes in the background and its rows are dropped.
class FindListLoader : public QObject
{
    Q_OBJECT

public:
    explicit FindListLoader(QObject *parent = nullptr);
    ~FindListLoader() override;

    // Starts one read; a loader reads once.
    void start(const TDBConnectParam &param, const FindQuery &query);
    bool isRunning() const;

    // The rows after loaded(), owned by the caller from then on (once).
    std::unique_ptr<ResultTable> takeTable();

    // Waits until every read started by any loader has finished (also those
    // whose loader is gone); false when msecs passed first. For program end
    // and tests.
    static bool waitForAll(int msecs = -1);

signals:
    void loaded();
    // The database's error text.
    void failed(const QString &message);

private:
    struct State;
    void deliver();

    std::shared_ptr<State> m_state;
    std::unique_ptr<ResultTable> m_table;
};
