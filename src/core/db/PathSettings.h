#pragma once

#include <QString>

// The path-settings database beside the program (SQLite, table "cman"): its
// first row holds the fallback folders and the signer's path.
class PathSettings
{
public:
    explicit PathSettings(const QString &sqliteFile);

    QString outPath() const { return value(QStringLiteral("OUTPATH")); }
    QString inPath() const { return value(QStringLiteral("INPATH")); }
    QString signPath() const { return value(QStringLiteral("SIGN")); }

    // Store a value in the first row, adding the row when the table is empty.
    void setOutPath(const QString &folder) const;
    void setInPath(const QString &folder) const;
    void setSignPath(const QString &program) const;

private:
    QString value(const QString &column) const;
    void setValue(const QString &column, const QString &value) const;

    QString m_file;
};

// The configured folder when it exists, else OUTPATH of the path settings.
QString ResolveOutputFolder(const QString &configured, const QString &pathSettingsFile);
// The configured folder when it exists, else INPATH of the path settings.
QString ResolveInputFolder(const QString &configured, const QString &pathSettingsFile);
