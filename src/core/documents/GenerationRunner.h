#pragma once

#include "documents/GenerationBatch.h"
#include "settings/TDBConnectParam.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <exception>

// Runs a GenerationBatch off the window thread, on a connection of its own
// opened with the given settings. Progress and the end arrive as queued
// signals in the thread that owns the runner.
class GenerationRunner : public QObject
{
    Q_OBJECT

public:
    explicit GenerationRunner(QObject *parent = nullptr);
    // Waits for a run in progress.
    ~GenerationRunner() override;

    // Starts a run; refused (false) while one is in progress.
    bool start(const TDBConnectParam &param, const GenerationSettings &settings, const QStringList &refnos);
    bool isRunning() const { return m_thread != nullptr; }
    // The CoreError that ended the last run; null when it went through.
    std::exception_ptr lastError() const { return m_error; }
    // What the last run did, also before an error ended it.
    const GenerationReport &lastReport() const { return m_report; }

signals:
    void progress(int done, int total);
    // The run is over (see lastError()). files: the documents written, also
    // those written before an error.
    void finished(const QList<GeneratedFile> &files);

private:
    QPointer<QThread> m_thread;
    std::exception_ptr m_error;
    GenerationReport m_report;
};
