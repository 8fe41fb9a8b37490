#include "manifest/EditorLook.h"

#include "manifest/StatusColors.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

bool MarksChange(const QKeyEvent &event)
{
    const QString text = event.text();
    if (text.size() != 1)
        return false;
    const QChar c = text.front();
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

void ShowSaveChanged(QPushButton *save, bool changed)
{
    // A style sheet costs a new polish: only when the look changes.
    const QString look = changed ? QStringLiteral("QPushButton { color: red; font-weight: bold; }") : QString();
    if (save->styleSheet() != look)
        save->setStyleSheet(look);
    save->setProperty("changed", changed);
}

void ShowStatusPane(QLabel *pane, const QString &status)
{
    pane->setText(status);
    const std::optional<quint32> color = SetStColor(status.isEmpty() ? QChar() : status.front());
    pane->setStyleSheet(color
            ? QStringLiteral("QLabel { font-weight: bold; color: #%1; }").arg(*color, 6, 16, QChar(u'0'))
            : QStringLiteral("QLabel { font-weight: bold; }"));
}
