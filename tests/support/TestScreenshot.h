#pragma once

#include <QDir>
#include <QWidget>

// Saves the widget as it paints now as <name>.png into the folder named by
// CMAN_SCREENSHOTS (scripts/screenshot sets it for the states a test reaches
// with its peers); does nothing without it.
inline void SaveScreenshot(QWidget &widget, const char *name)
{
    const QString folder = qEnvironmentVariable("CMAN_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    widget.grab().save(QDir(folder).filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
}
