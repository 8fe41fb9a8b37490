/*
 * Sets up throwaway signers for each TestSigner: openssl makes an EC key locked by the PIN and a
 * self-signed certificate in a temporary folder, then the shell script texts below are completed
 * and written there as executables. The scripts append their arguments and environment to logs
 * that calls and environments read back through records, and they note background children in
 * children.pid, which children and running inspect and the destructor uses to kill them.
 * verifiedContent checks a signed output against the certificate. Everything assumes a POSIX
 * shell, openssl on the PATH and /proc.
 */
#include "support/TestSigner.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <csignal>
#include <stdexcept>
#include <sys/types.h>
#include <utility>

namespace {

// The arguments of every call go to calls.log beside the script and the
// environment it was started with to environments.log, one a line, each call
// closed by a line "--".
const char logCall[] = "dir=$(cd \"$(dirname \"$0\")\" && pwd)\n"
                       "{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done; echo --; } >>\"$dir/calls.log\"\n"
                       "{ tr '\\0' '\\n' </proc/$$/environ; echo --; } >>\"$dir/environments.log\"\n";

// A child left behind in the background; its process id goes to children.pid.
const char startChild[] = "sleep 600 &\necho $! >>\"$dir/children.pid\"\n";

// The PIN comes as /pin: or, without it, as the first line of the standard
// input; it reaches openssl through the environment, never on its command
// line. The output appears under its final name only when signing succeeded.
const char switchSigner[]
    = "#!/bin/sh\n"
      "%1"
      "%2"
      "user= pin= in= out= stealth= pinGiven=\n"
      "for a in \"$@\"; do\n"
      "  case \"$a\" in\n"
      "    /user:*) user=${a#/user:} ;;\n"
      "    /pin:*) pin=${a#/pin:} pinGiven=yes ;;\n"
      "    /infile:*) in=${a#/infile:} ;;\n"
      "    /outfile:*) out=${a#/outfile:} ;;\n"
      "    /stealth:yes) stealth=yes ;;\n"
      "    *) exit 2 ;;\n"
      "  esac\n"
      "done\n"
      "if [ -n \"$pinGiven\" ]; then\n"
      "  [ \"$#\" -eq 5 ] || exit 2\n"
      "else\n"
      "  [ \"$#\" -eq 4 ] && IFS= read -r pin || exit 2\n"
      "fi\n"
      "[ -n \"$user\" ] && [ -f \"$in\" ] && [ -n \"$out\" ] && [ \"$stealth\" = yes ] || exit 2\n"
      "SIGNER_PIN=$pin; export SIGNER_PIN\n"
      "openssl cms -sign -binary -nodetach -outform DER -in \"$in\" -out \"$out.part\" \\\n"
      "  -signer \"$dir/signer.crt\" -inkey \"$dir/signer.key\" -passin env:SIGNER_PIN 2>/dev/null \\\n"
      "  || { rm -f \"$out.part\"; exit 1; }\n"
      "mv \"$out.part\" \"$out\"\n";

// X, user and PIN, or X and user with the PIN as the first line of the
// standard input. Key and certificate by relative names: it signs only in its
// own folder.
const char scriptSigner[] = "#!/bin/sh\n"
                            "%1"
                            "case \"$#\" in\n"
                            "  3) pin=$3 ;;\n"
                            "  2) IFS= read -r pin || exit 2 ;;\n"
                            "  *) exit 2 ;;\n"
                            "esac\n"
                            "[ -f \"$1\" ] && [ -n \"$2\" ] || exit 2\n"
                            "[ -f signer.key ] || exit 3\n"
                            "SIGNER_PIN=$pin; export SIGNER_PIN\n"
                            "openssl cms -sign -binary -nodetach -outform DER -in \"$1\" -out \"$1.p7s.part\" \\\n"
                            "  -signer signer.crt -inkey signer.key -passin env:SIGNER_PIN 2>/dev/null \\\n"
                            "  || { rm -f \"$1.p7s.part\"; exit 1; }\n"
                            "mv \"$1.p7s.part\" \"$1.p7s\"\n";

// exec replaces the shell with sleep, so the signer's own process is the one that runs for 600
// seconds; without logCall it records no call.
const char hangingSigner[] = "#!/bin/sh\nexec sleep 600\n";

// %1 receives startChild, which needs the $dir set on the line before it; wait then blocks until
// the background sleep ends, so the script runs as long as its child.
const char waitingSigner[] = "#!/bin/sh\n"
                             "dir=$(cd \"$(dirname \"$0\")\" && pwd)\n"
                             "%1"
                             "wait\n";

// A short write counts as a failure. Permissions are set after close to owner read, write and
// execute, so the scripts can be started directly.
void writeExecutable(const QString &path, const QByteArray &content)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size())
        throw std::runtime_error("cannot write " + path.toStdString());
    out.close();
    if (!out.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        throw std::runtime_error("cannot make executable " + path.toStdString());
}

// The PIN reaches openssl as SIGNER_PIN in its environment, matching the env:SIGNER_PIN of -passin
// and -passout, so it never appears among the arguments; an empty pin still sets the variable. A
// failure, a crash or more than 60 seconds throws with openssl's standard error; otherwise
// standard output is returned.
QByteArray runOpenssl(const QStringList &arguments, const QString &pin = {})
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SIGNER_PIN"), pin);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw std::runtime_error("openssl " + arguments.join(u' ').toStdString()
            + " failed: " + process.readAllStandardError().toStdString());
    return process.readAllStandardOutput();
}

} // namespace

TestSigner::TestSigner(const QString &pin)
    : m_pin(pin)
{
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
    // A P-256 key and a self-signed certificate valid for two days, the key encrypted with the
    // PIN; -subj gives the subject on the command line, so openssl asks nothing.
    runOpenssl(
        { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
            QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-keyout"),
            file(QStringLiteral("signer.key")), QStringLiteral("-out"), certificate(), QStringLiteral("-days"),
            QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=cman test signer"),
            QStringLiteral("-passout"), QStringLiteral("env:SIGNER_PIN") },
        pin);
    // For SIGNER.EXE, %1 receives logCall and %2 stays empty; logCall also sets $dir, which the
    // script later uses to find the key, the certificate and its logs.
    writeExecutable(
        switchSigner(), QString::fromLatin1(::switchSigner).arg(QLatin1String(logCall), QString()).toUtf8());
    // leaves.EXE is the same script with startChild in %2, placed after logCall so that $dir is
    // already set when children.pid is written.
    writeExecutable(leavingSigner(),
        QString::fromLatin1(::switchSigner).arg(QLatin1String(logCall), QLatin1String(startChild)).toUtf8());
    // sign.cmd logs its calls too, but its key and certificate paths stay relative, unlike those
    // of SIGNER.EXE.
    writeExecutable(scriptSigner(), QString::fromLatin1(::scriptSigner).arg(QLatin1String(logCall)).toUtf8());
    // hang.EXE is written as it stands; it has no placeholder and no logging.
    writeExecutable(hangingSigner(), ::hangingSigner);
    // waits.EXE receives only startChild and records no call.
    writeExecutable(waitingSigner(), QString::fromLatin1(::waitingSigner).arg(QLatin1String(startChild)).toUtf8());
}

// Only pids that running() still finds as a live sleep are killed, so a pid since taken by a
// program of another name is left alone.
TestSigner::~TestSigner()
{
    // Children that a run left behind end with the test.
    for (const qint64 child : children())
        if (running(child))
            ::kill(pid_t(child), SIGKILL);
}

// The copy sits in the same folder, so its $dir still leads to signer.crt, signer.key and the same
// logs. QFile::copy does not overwrite, so an existing name makes this throw.
QString TestSigner::switchSignerAs(const QString &name) const
{
    const QString path = file(name);
    if (!QFile::copy(switchSigner(), path))
        throw std::runtime_error("cannot copy the signer to " + path.toStdString());
    return path;
}

// A missing log gives no records, which is the state before any call.
QList<QStringList> TestSigner::records(const QString &name) const
{
    QFile log(file(name));
    QList<QStringList> records;
    if (!log.open(QIODevice::ReadOnly))
        return records;
    QStringList current;
    QStringList lines = QString::fromUtf8(log.readAll()).split(u'\n');
    // The log ends with a line break, so split leaves an empty last element; an empty file gives
    // one empty element, which this also removes.
    lines.removeLast(); // after the last line break
    for (const QString &line : std::as_const(lines)) {
        if (line == QStringLiteral("--")) {
            // Lines after the last "--" are never appended, so a call still writing its record is
            // left out. Example: "a\nb\n--\n--\n" gives [["a", "b"], []]; a call without arguments
            // yields an empty record.
            records.append(current);
            current.clear();
        } else {
            current.append(line);
        }
    }
    return records;
}

QList<QStringList> TestSigner::calls() const
{
    return records(QStringLiteral("calls.log"));
}

QList<QProcessEnvironment> TestSigner::environments() const
{
    QList<QProcessEnvironment> result;
    // Each record holds the NAME=value lines that the script copied from /proc/$$/environ.
    for (const QStringList &lines : records(QStringLiteral("environments.log"))) {
        QProcessEnvironment environment;
        for (const QString &line : lines) {
            const qsizetype equals = line.indexOf(u'=');
            // The split is at the first '=', so "A=b=c" gives name A with value "b=c"; a line
            // without '=' becomes a name with an empty value.
            environment.insert(line.left(equals), equals < 0 ? QString() : line.mid(equals + 1));
        }
        result.append(environment);
    }
    return result;
}

QList<qint64> TestSigner::children() const
{
    QFile log(file(QStringLiteral("children.pid")));
    QList<qint64> result;
    // One pid per line; blank lines are skipped, and a line that is not a number yields 0, which
    // running() reports as not running.
    if (log.open(QIODevice::ReadOnly))
        for (const QByteArray &line : log.readAll().split('\n'))
            if (!line.trimmed().isEmpty())
                result.append(line.trimmed().toLongLong());
    return result;
}

// /proc/<pid>/stat reads "pid (comm) state ...", and the process name may itself contain ')', so
// the state is sought two characters past the last ')'.
bool TestSigner::running(qint64 pid)
{
    // A zombie has ended; it only waits to be reaped by whoever inherited it.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray content = stat.readAll();
    const qsizetype close = content.lastIndexOf(')');
    // Requiring "(sleep)" makes a pid reused by another program count as ended; content too short
    // to hold a state counts as ended as well.
    if (!content.contains("(sleep)") || close < 0 || close + 2 >= content.size())
        return false;
    // Example: "123 (sleep) S 1 ..." has its last ')' at index 10, so the state is the 'S' at
    // index 12.
    const char state = content.at(close + 2);
    // Z is a zombie and X a dead process; any other state counts as running.
    return state != 'Z' && state != 'X';
}

QByteArray TestSigner::verifiedContent(const QString &signedFile) const
{
    // The signer's own self-signed certificate serves as the CA; openssl writes the embedded
    // content to standard output, which is returned, and a failed verification throws inside
    // runOpenssl.
    return runOpenssl(
        { QStringLiteral("cms"), QStringLiteral("-verify"), QStringLiteral("-inform"), QStringLiteral("DER"),
            QStringLiteral("-binary"), QStringLiteral("-in"), signedFile, QStringLiteral("-CAfile"), certificate() });
}

// The PIN is the one the key was encrypted with, so a signer run with these settings succeeds
// unless a test changes result.pin.
SignSettings TestSigner::settings(const QString &program, int limitSeconds) const
{
    SignSettings result;
    result.program = program;
    result.user = QStringLiteral("signer user");
    result.pin = m_pin;
    result.timeLimitSeconds = limitSeconds;
    return result;
}
