#pragma once

#include "print/ReportData.h"
#include "print/ReportRenderer.h"

#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QString>
#include <QTimer>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QPrintPreviewWidget;
class QPrinter;
class QPushButton;

// A report template in a text editor beside a live preview of one manifest.
// Save replaces the template file; a template that does not parse shows its
// error and the preview keeps the last pages that did.
class TfrmDesigner : public QDialog
{
    Q_OBJECT

public:
    struct Inputs
    {
        QString templatePath;
        QByteArray templateText; // as read from templatePath
        ReportData manifest;
        ReportVariables variables;
    };

    explicit TfrmDesigner(Inputs inputs, QWidget *parent = nullptr);
    ~TfrmDesigner() override;

    // The filled report the preview shows; empty html before the first
    // template that parsed.
    const FilledReport &previewed() const { return m_previewed; }
    bool isModified() const;
    // Writes the editor's text to the template file; false when that failed
    // (the error has been shown).
    bool save();

private:
    QPlainTextEdit *mmTemplate;
    QLabel *stError;
    QPushButton *bSave;
    QPushButton *bClose;
    QPrintPreviewWidget *pvPages;
public slots:
    void done(int result) override;

private:
    // Fills the template as it stands in the editor and shows it.
    void refresh();

    const Inputs m_inputs;
    std::unique_ptr<QPrinter> m_printer;
    FilledReport m_previewed;
    QTimer m_refresh;
};
