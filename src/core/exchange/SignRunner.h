#pragma once

#include "exchange/SignBatch.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <memory>

// Runs a SignBatch off the window thread. Each file's start and outcome and
// the end of the run arrive as queued signals in the thread that owns the
// runner. Signing needs no database connection.
class SignRunner : public QObject
{
    Q_OBJECT

public:
    explicit SignRunner(QObject *parent = nullptr);
    // Asks a run in progress to stop after its current file and waits for it.
    ~SignRunner() override;

    // Starts a run; refused (false) while one is in progress.
    bool start(const SignSettings &settings, const QStringList &xmlPaths);
    bool isRunning() const { return m_thread != nullptr; }
    // The run ends after the file in progress.
    void stop();
    // The outcomes of the last run that has finished.
    const QList<SignOutcome> &outcomes() const { return m_outcomes; }

signals:
    // index counts from 0.
    void fileStarted(const QString &path, int index, int count);
    void fileDone(const SignOutcome &outcome);
    void finished();

private:
    QPointer<QThread> m_thread;
    std::shared_ptr<std::atomic_bool> m_stop;
    QList<SignOutcome> m_outcomes;
};
