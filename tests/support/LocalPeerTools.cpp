/*
 * Loopback helpers shared by the server fixtures. They pick free ports, probe a port, run a
 * program to completion and read the tail of a log. They also start and stop the Python peer
 * scripts, which report on their first stdout line and end when stdin closes. The socket and user
 * code is Unix only; elsewhere freePorts throws, answers is false and runningAsRoot is false.
 */
#include "support/LocalPeerTools.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <stdexcept>

#ifdef Q_OS_UNIX
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace LocalPeerTools {

std::vector<int> freePorts(int count)
{
    std::vector<int> ports;
#ifdef Q_OS_UNIX
    std::vector<int> sockets;
    // Binding to port 0 lets the kernel pick the port. Keeping every socket open until the loop
    // ends stops the same port from being handed out twice within one call.
    for (int i = 0; i < count; ++i) {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        socklen_t length = sizeof address;
        // A failed socket, bind or getsockname all raise the same error.
        if (s < 0 || ::bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
            || ::getsockname(s, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            throw std::runtime_error("no free port on 127.0.0.1");
        sockets.push_back(s);
        ports.push_back(ntohs(address.sin_port));
    }
    for (const int s : sockets)
        ::close(s);
#else
    Q_UNUSED(count);
    throw std::runtime_error("the local test servers run on Linux only");
#endif
    return ports;
}

bool answers(int port)
{
#ifdef Q_OS_UNIX
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        return false;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    // A successful connect is the whole test; the socket is closed without sending anything.
    const bool connected = ::connect(s, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(s);
    return connected;
#else
    Q_UNUSED(port);
    return false;
#endif
}

QString run(const QString &program, const QStringList &arguments, int seconds)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted())
        throw std::runtime_error(program.toStdString() + ": " + process.errorString().toStdString());
    // On timeout the child is killed and reaped before the throw, so it does not outlive the call.
    if (!process.waitForFinished(seconds * 1000)) {
        process.kill();
        process.waitForFinished();
        throw std::runtime_error(program.toStdString() + " did not finish");
    }
    // Output is read only after exit. stdout and stderr are merged, so a failure message carries
    // both.
    const QString output = QString::fromLocal8Bit(process.readAll());
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error(program.toStdString() + " failed: " + output.toStdString());
    return output;
}

QString tail(const QString &path, int lines)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("(no %1)").arg(path);
    const QStringList all = QString::fromLocal8Bit(file.readAll()).split(u'\n');
    // Keeps the last entries of the text split on newlines. A file that ends in a newline yields
    // an empty last entry, so tail(path, 15) gives 14 lines of text followed by that empty one.
    return all.mid(std::max<qsizetype>(0, all.size() - lines)).join(u'\n');
}

namespace {

const QString python = QStringLiteral("/usr/bin/python3");
constexpr int startMilliseconds = 30'000;

QString script(const QString &name)
{
    // The scripts live in the support folder beside the test data folder. They are found relative
    // to CMAN_TEST_DATA_DIR, which must be defined at compile time.
    return QDir(QStringLiteral(CMAN_TEST_DATA_DIR)).filePath(QStringLiteral("../support/") + name);
}

} // namespace

QList<int> startScript(QProcess &process, const QString &name, const QStringList &arguments, const QString &word)
{
    // Separate channels keep stderr out of the ready line and leave it for the error message
    // below.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(python, QStringList { script(name) } + arguments);
    if (!process.waitForStarted())
        throw std::runtime_error(name.toStdString() + ": " + process.errorString().toStdString());
    const QDeadlineTimer deadline(startMilliseconds);
    QByteArray line;
    // Waits until a whole line is buffered, the script exits, or 30 s pass. The last two cases
    // fall through to the check below.
    while (!process.canReadLine()) {
        if (deadline.hasExpired() || process.state() == QProcess::NotRunning
            || !process.waitForReadyRead(int(deadline.remainingTime())))
            break;
    }
    line = process.readLine().trimmed();
    const QList<QByteArray> words = line.split(' ');
    // For the line "ports 40001 40002 40003" and the word "ports", the result is [40001, 40002,
    // 40003]. Any other first word, or no line at all, kills the script and throws with its
    // stderr.
    if (words.value(0) != word.toLatin1()) {
        process.kill();
        process.waitForFinished();
        throw std::runtime_error(
            name.toStdString() + " did not start: " + process.readAllStandardError().toStdString());
    }
    QList<int> numbers;
    for (qsizetype i = 1; i < words.size(); ++i)
        numbers << words[i].toInt();
    return numbers;
}

void stopScript(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    // Closing stdin is what makes the scripts end; they are killed only after 10 s.
    process.closeWriteChannel();
    if (!process.waitForFinished(10'000)) {
        process.kill();
        process.waitForFinished();
    }
}

bool runningAsRoot()
{
#ifdef Q_OS_UNIX
    return ::geteuid() == 0;
#else
    return false;
#endif
}

QString osUserName()
{
#ifdef Q_OS_UNIX
    // The name is looked up for the effective user, so it matches the account the process runs as.
    // USER is used when the lookup fails or off Unix.
    if (const passwd *entry = ::getpwuid(::geteuid()))
        return QString::fromLocal8Bit(entry->pw_name);
#endif
    return qEnvironmentVariable("USER");
}

} // namespace LocalPeerTools
