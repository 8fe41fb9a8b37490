#pragma once

#include <QMap>
#include <QString>
#include <functional>

// Creates the databases that cman.ini names (and what is missing in them),
// and optionally fills them with demo data. A second run changes nothing.
class DatabaseSetup
{
public:
    using Report = std::function<void(const QString &line)>;

    explicit DatabaseSetup(const QString &programFolder, Report report = {});

    void createDatabases();
    // Row counts per "database.table" after loading.
    QMap<QString, int> loadDemoData();

private:
    QString m_programFolder;
    Report m_report;
};
