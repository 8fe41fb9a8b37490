#pragma once

#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <vector>

// Helpers for the fixtures that start real servers on loopback.
namespace LocalPeerTools {

// Free ports on 127.0.0.1, all different: each stays bound until all are chosen.
std::vector<int> freePorts(int count);

// Whether something accepts connections on 127.0.0.1 at port.
bool answers(int port);

// Output of a finished program; throws std::runtime_error when it cannot run or fails.
QString run(const QString &program, const QStringList &arguments, int seconds = 60);

// The last lines of a text file, or a note that it is missing.
QString tail(const QString &path, int lines);

// Starts a Python peer script of tests/support that prints "word N ..."
// once it listens; answers the numbers. Throws std::runtime_error.
QList<int> startScript(QProcess &process, const QString &name, const QStringList &arguments, const QString &word);
// Asks a peer script to end (it stops when its stdin closes).
void stopScript(QProcess &process);

bool runningAsRoot();
QString osUserName();

} // namespace LocalPeerTools
