/*
 * main builds the application object, registers the commands, removes a --home DIR pair from the
 * arguments, and matches the leading words against each command's words() in registration order.
 * The chosen command runs with a context holding the absolute home folder and the two streams.
 * Exceptions become messages on standard error, with exit code 2 for usage errors and 1 for the
 * others. An unknown command prints the full usage and exits 2.
 */
#include "BuildSettings.h"
#include "CheckCommand.h"
#include "CoreError.h"
#include "DbCheckCommand.h"
#include "DbInitCommand.h"
#include "GenerateCommand.h"
#include "HashPasswordCommand.h"
#include "PrintCommand.h"
#include "ProcessCommand.h"
#include "ReadAnswerCommand.h"
#include "ReceiveCommand.h"
#include "SendCommand.h"
#include "SettingsCommand.h"
#include "SignCommand.h"
#include "TerminalText.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <memory>
#include <vector>

namespace {

void printUsage(QTextStream &err, const std::vector<std::unique_ptr<CtlCommand>> &commands)
{
    err << "usage: cmanctl [--home DIR] COMMAND" << Qt::endl
        << "       cmanctl --version" << Qt::endl
        << "commands:" << Qt::endl;
    for (const auto &command : commands)
        err << "  " << command->usage() << Qt::endl;
}

// Printing lays out text with fonts, which needs a QGuiApplication; the other
// commands do without one.
bool needsGui(int argc, char **argv)
{
    // Skips --home and its folder, then decides on the first other word; e.g. --home /x print a
    // gives true, while --version print gives false.
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--home")
            ++i;
        else
            return arg == "print";
    }
    return false;
}

std::unique_ptr<QCoreApplication> makeApplication(int &argc, char **argv)
{
    // Only print gets a QGuiApplication. Off Windows, when QT_QPA_PLATFORM, DISPLAY and
    // WAYLAND_DISPLAY are all unset, the offscreen platform is chosen; a platform already set is
    // kept.
    if (!needsGui(argc, argv))
        return std::make_unique<QCoreApplication>(argc, argv);
#ifndef Q_OS_WIN
    // Without a display the offscreen platform still has the fonts.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    return std::make_unique<QGuiApplication>(argc, argv);
}

} // namespace

int main(int argc, char **argv)
{
    // Created first, because app.arguments() and applicationDirPath() below need it.
    const std::unique_ptr<QCoreApplication> application = makeApplication(argc, argv);
    QCoreApplication &app = *application;
    QTextStream out(stdout);
    QTextStream err(stderr);

    std::vector<std::unique_ptr<CtlCommand>> commands;
    commands.push_back(std::make_unique<DbInitCommand>());
    commands.push_back(std::make_unique<DbCheckCommand>());
    commands.push_back(std::make_unique<SettingsCommand>());
    commands.push_back(std::make_unique<GenerateCommand>());
    commands.push_back(std::make_unique<ReadAnswerCommand>());
    commands.push_back(std::make_unique<CheckCommand>());
    commands.push_back(std::make_unique<SignCommand>());
    commands.push_back(std::make_unique<SendCommand>());
    commands.push_back(std::make_unique<ReceiveCommand>());
    commands.push_back(std::make_unique<ProcessCommand>());
    commands.push_back(std::make_unique<PrintCommand>());
    commands.push_back(std::make_unique<HashPasswordCommand>());

    QStringList args = app.arguments().mid(1);
    QString home = QCoreApplication::applicationDirPath();
    // Only the first --home is removed, wherever it stands among the arguments, and its value is
    // the argument after it.
    const qsizetype homeAt = args.indexOf(QStringLiteral("--home"));
    if (homeAt >= 0) {
        if (homeAt + 1 >= args.size()) {
            err << "cmanctl: --home needs a folder" << Qt::endl;
            return 2;
        }
        home = args.at(homeAt + 1);
        args.remove(homeAt, 2);
        if (!QFileInfo(home).isDir()) {
            err << "cmanctl: no such folder: " << PrintedPath(home) << Qt::endl;
            return 1;
        }
    }

    // --version counts only when it is the sole argument left after --home is removed.
    if (args == QStringList { QStringLiteral("--version") }) {
        out << "cmanctl " << CMAN_VERSION << Qt::endl;
        return 0;
    }

    CtlCommand *chosen = nullptr;
    for (const auto &command : commands) {
        const QStringList words = command->words();
        // The first command whose words match the start of the arguments wins, and the rest goes
        // to run; e.g. settings get S K runs with get S K.
        if (args.mid(0, words.size()) == words) {
            chosen = command.get();
            args = args.mid(words.size());
            break;
        }
    }
    if (!chosen) {
        printUsage(err, commands);
        return 2;
    }

    const CtlContext context { QDir(home).absolutePath(), out, err };
    try {
        return chosen->run(context, args);
    } catch (const UsageError &e) {
        err << "cmanctl: " << EscapeControls(QString::fromUtf8(e.what())) << Qt::endl
            << "usage: cmanctl [--home DIR] " << chosen->usage() << Qt::endl;
        return 2;
    } catch (const CoreError &e) {
        // The text may carry a server's reply or a name from a file.
        out.flush();
        err << "cmanctl: " << EscapeControls(e.message()) << Qt::endl;
        return 1;
    } catch (const std::exception &e) {
        out.flush();
        err << "cmanctl: " << EscapeControls(QString::fromUtf8(e.what())) << Qt::endl;
        return 1;
    }
}
