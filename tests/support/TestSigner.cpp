#include "support/TestSigner.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <stdexcept>
#include <utility>

namespace {

// The arguments of every call go to calls.log beside the script, one a line,
// each call closed by a line "--".
const char logCall[] = "dir=$(cd \"$(dirname \"$0\")\" && pwd)\n"
                       "{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done; echo --; } >>\"$dir/calls.log\"\n";

// The PIN reaches openssl through the environment, never on its command line.
// The output appears under its final name only when signing succeeded.
const char switchSigner[]
    = "#!/bin/sh\n"
      "%1"
      "[ \"$#\" -eq 5 ] || exit 2\n"
      "user= pin= in= out= stealth=\n"
      "for a in \"$@\"; do\n"
      "  case \"$a\" in\n"
      "    /user:*) user=${a#/user:} ;;\n"
      "    /pin:*) pin=${a#/pin:} ;;\n"
      "    /infile:*) in=${a#/infile:} ;;\n"
      "    /outfile:*) out=${a#/outfile:} ;;\n"
      "    /stealth:yes) stealth=yes ;;\n"
      "    *) exit 2 ;;\n"
      "  esac\n"
      "done\n"
      "[ -n \"$user\" ] && [ -f \"$in\" ] && [ -n \"$out\" ] && [ \"$stealth\" = yes ] || exit 2\n"
      "SIGNER_PIN=$pin; export SIGNER_PIN\n"
      "openssl cms -sign -binary -nodetach -outform DER -in \"$in\" -out \"$out.part\" \\\n"
      "  -signer \"$dir/signer.crt\" -inkey \"$dir/signer.key\" -passin env:SIGNER_PIN 2>/dev/null \\\n"
      "  || { rm -f \"$out.part\"; exit 1; }\n"
      "mv \"$out.part\" \"$out\"\n";

// Key and certificate by relative names: it signs only in its own folder.
const char scriptSigner[] = "#!/bin/sh\n"
                            "%1"
                            "[ \"$#\" -eq 3 ] && [ -f \"$1\" ] && [ -n \"$2\" ] || exit 2\n"
                            "[ -f signer.key ] || exit 3\n"
                            "SIGNER_PIN=$3; export SIGNER_PIN\n"
                            "openssl cms -sign -binary -nodetach -outform DER -in \"$1\" -out \"$1.p7s.part\" \\\n"
                            "  -signer signer.crt -inkey signer.key -passin env:SIGNER_PIN 2>/dev/null \\\n"
                            "  || { rm -f \"$1.p7s.part\"; exit 1; }\n"
                            "mv \"$1.p7s.part\" \"$1.p7s\"\n";

const char hangingSigner[] = "#!/bin/sh\nexec sleep 600\n";

void writeExecutable(const QString &path, const QByteArray &content)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size())
        throw std::runtime_error("cannot write " + path.toStdString());
    out.close();
    if (!out.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        throw std::runtime_error("cannot make executable " + path.toStdString());
}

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
    runOpenssl(
        { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
            QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-keyout"),
            file(QStringLiteral("signer.key")), QStringLiteral("-out"), certificate(), QStringLiteral("-days"),
            QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=cman test signer"),
            QStringLiteral("-passout"), QStringLiteral("env:SIGNER_PIN") },
        pin);
    writeExecutable(switchSigner(), QString::fromLatin1(::switchSigner).arg(QLatin1String(logCall)).toUtf8());
    writeExecutable(scriptSigner(), QString::fromLatin1(::scriptSigner).arg(QLatin1String(logCall)).toUtf8());
    writeExecutable(hangingSigner(), ::hangingSigner);
}

QString TestSigner::switchSignerAs(const QString &name) const
{
    const QString path = file(name);
    if (!QFile::copy(switchSigner(), path))
        throw std::runtime_error("cannot copy the signer to " + path.toStdString());
    return path;
}

QList<QStringList> TestSigner::calls() const
{
    QFile log(file(QStringLiteral("calls.log")));
    QList<QStringList> calls;
    if (!log.open(QIODevice::ReadOnly))
        return calls;
    QStringList current;
    QStringList lines = QString::fromUtf8(log.readAll()).split(u'\n');
    lines.removeLast(); // after the last line break
    for (const QString &line : std::as_const(lines)) {
        if (line == QStringLiteral("--")) {
            calls.append(current);
            current.clear();
        } else {
            current.append(line);
        }
    }
    return calls;
}

QByteArray TestSigner::verifiedContent(const QString &signedFile) const
{
    return runOpenssl(
        { QStringLiteral("cms"), QStringLiteral("-verify"), QStringLiteral("-inform"), QStringLiteral("DER"),
            QStringLiteral("-binary"), QStringLiteral("-in"), signedFile, QStringLiteral("-CAfile"), certificate() });
}

SignSettings TestSigner::settings(const QString &program, int limitSeconds) const
{
    SignSettings result;
    result.program = program;
    result.user = QStringLiteral("signer user");
    result.pin = m_pin;
    result.timeLimitSeconds = limitSeconds;
    return result;
}
