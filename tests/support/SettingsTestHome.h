#pragma once

#include "support/TestServer.h"

#include <QFile>
#include <QFileDevice>
#include <QString>
#include <gtest/gtest.h>

// A program folder of its own with the path of its cman.ini and key file,
// for tests of the settings files.
class SettingsTestHome : public ::testing::Test
{
protected:
    void write(const QByteArray &content) { writeFile(ini, content); }
    void write(const QString &content) { write(content.toUtf8()); }
    void write(const char *content) { write(QByteArray(content)); }
    QByteArray content() const { return readFile(ini); }

    // A key file beside cman.ini: 32 bytes in Base64, with the given permissions.
    void writeKey(QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner)
    {
        writeFile(keyFile, QByteArray(32, '\x5a').toBase64() + '\n');
        ASSERT_TRUE(QFile::setPermissions(keyFile, permissions));
    }

    static void writeFile(const QString &path, const QByteArray &content)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        file.write(content);
    }
    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    TempHome home;
    QString ini = home.file(QStringLiteral("cman.ini"));
    QString keyFile = home.file(QStringLiteral("cman.key"));
};
