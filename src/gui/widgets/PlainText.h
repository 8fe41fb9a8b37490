#pragma once

#include <QMessageBox>
#include <QString>

class QLabel;
class QWidget;

// Text from a server, a file or the database is shown as it is. A label or a
// message box left to itself takes text that looks like markup for rich
// text, and rich text loads the images it names (a device or a FIFO stops the
// window, a file: address is opened); so the windows make theirs with these.

// A label that shows its text as plain text.
QLabel *NewPlainLabel(const QString &text = {}, QWidget *parent = nullptr);

// A message box that shows its text as plain text (its details always are).
// The static functions are QMessageBox's, on such a box.
class PlainMessageBox : public QMessageBox
{
public:
    PlainMessageBox(Icon icon, const QString &title, const QString &text, StandardButtons buttons = NoButton,
        QWidget *parent = nullptr);

    static StandardButton critical(QWidget *parent, const QString &title, const QString &text,
        StandardButtons buttons = Ok, StandardButton defaultButton = NoButton);
    static StandardButton information(QWidget *parent, const QString &title, const QString &text,
        StandardButtons buttons = Ok, StandardButton defaultButton = NoButton);
    static StandardButton question(QWidget *parent, const QString &title, const QString &text,
        StandardButtons buttons = StandardButtons(Yes | No), StandardButton defaultButton = NoButton);
    static StandardButton warning(QWidget *parent, const QString &title, const QString &text,
        StandardButtons buttons = Ok, StandardButton defaultButton = NoButton);

private:
    static StandardButton ask(QWidget *parent, Icon icon, const QString &title, const QString &text,
        StandardButtons buttons, StandardButton defaultButton);
};
