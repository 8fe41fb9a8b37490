#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>
#include <stdexcept>

// What every subcommand gets: the program folder and the two output streams.
struct CtlContext
{
    QString home;
    QTextStream &out;
    QTextStream &err;
};

// A path as cmanctl prints it: native separators, control characters escaped
// (the name may come from an archive or a mail).
QString PrintedPath(const QString &path);

// Wrong use of the command line; exits with status 2.
class UsageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One subcommand of cmanctl ("db init", "settings", ...).
class CtlCommand
{
public:
    virtual ~CtlCommand() = default;
    // The words that select the command, e.g. {"db", "init"}.
    virtual QStringList words() const = 0;
    virtual QString usage() const = 0;
    // Runs with the arguments after the command words; returns the exit status.
    // Failures are thrown: CoreError (status 1) or UsageError (status 2).
    virtual int run(const CtlContext &context, const QStringList &args) = 0;

protected:
    // Removes flag from args and answers whether it was there.
    static bool takeFlag(QStringList &args, const QString &flag);
    // Removes "option VALUE" from args and answers VALUE (empty when absent).
    static QString takeOption(QStringList &args, const QString &option);
    // Refuses any argument that is still an option.
    static void refuseOptions(const QStringList &args);
};
