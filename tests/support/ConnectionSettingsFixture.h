#pragma once

#include "datamodule/TDMD.h"
#include "settings/TDBConnectParam.h"
#include "support/TestServer.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

// A program folder with its cman.ini path and a data module on it, a test
// database, and connection settings that reach it (good) or not (wrong).
class ConnectionSettingsFixture : public ::testing::Test
{
protected:
    // The settings file as it stands; empty when there is none.
    QByteArray iniBytes() const
    {
        QFile file(ini);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    TestDatabase database;
    TempHome home;
    QString ini = home.file(QStringLiteral("cman.ini"));
    TDMD dmd { home.path() };
    TDBConnectParam good = database.param();
    TDBConnectParam wrong = [this] {
        TDBConnectParam p = good;
        p.ServerName = QStringLiteral("127.0.0.9"); // the test server listens on 127.0.0.1 only
        return p;
    }();
};
