#pragma once

#include "settings/TDBConnectParam.h"

#include <QList>
#include <QString>

class TDMD;

// The outcome of opening one section's connection.
struct ConnectionState
{
    QString section;
    TDBConnectParam param;
    bool connected = false;
    QString reason; // why it failed

    // One line for people: section, account, server, database and the result; never the password.
    QString describe() const;
};

// Opens the four connections of dmd in order and reports each.
QList<ConnectionState> OpenConnections(TDMD &dmd);

// Same, on a data module of its own for the program folder.
QList<ConnectionState> CheckConnections(const QString &programFolder);
