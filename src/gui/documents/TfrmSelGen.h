#pragma once

#include "db/ColumnLayout.h"
#include "db/ResultTable.h"
#include "documents/GenerationSettings.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class DataGrid;
class DbConnection;
class GenerationRunner;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

// The generation batch: the user picks manifests of the mailbox and has their
// customs documents (or cancellations) written into the XML folder in one run.
class TfrmSelGen : public QDialog
{
    Q_OBJECT

public:
    // What the opener gives the window.
    struct Inputs
    {
        DbConnection &UniCNT; // manifest database; a run opens its own connection with its settings
        QString FieldList; // the key column a double-click takes from the grid
        QList<GridColumnSpec> DBGField; // the grid's columns
        int ColoumSort = 0; // grid column of the sort
        Qt::SortOrder SortOrder = Qt::DescendingOrder;
        QString iniFile; // cman.ini
        QString BOX; // the mailbox
        QString userLogin; // the logged-in user's name
        QString pathSettingsFile; // OUTPATH: fallback folder, stored by Shift+F3
    };

private:
    // Before the widgets: the inputs are checked before any of them is made.
    const Inputs m_inputs;

public:
    // Throws InputError naming the texts of inputs that are empty.
    explicit TfrmSelGen(Inputs inputs, QWidget *parent = nullptr);
    ~TfrmSelGen() override;

    const Inputs &inputs() const { return m_inputs; }

    // The chosen reference numbers, in the order chosen.
    QStringList chosen() const;
    bool isRunning() const;

    bool CallSign = false; // set by "Sign": the opener goes on to signing

private:
    DataGrid *DBG;
    QListWidget *ListBox;
    QCheckBox *chbCancel;
    QLineEdit *tbXMLFolder;
    QToolButton *bXMLFolder;
    QPushButton *bGenCMAN;
    QPushButton *bSign;
    QProgressBar *PGS;
    QPlainTextEdit *mmReport; // what the runs did: counts, folder, manifests not written and why
public:
    // The question after a run that refused manifests.
    static QString generateAnywayQuestion(int refused);
    static QString generateAnywayText() { return QStringLiteral("Generate anyway"); }

    // Rebuilds the list of manifests that can be chosen.
    void BuildList();

public slots:
    void done(int result) override;

signals:
    // A run has ended and its outcome has been shown.
    void generationFinished();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void openSettings();
    void choose(int sourceRow);
    void startRun(const QStringList &refnos, bool allowProblems);
    void showReport();
    void removeSelected();
    void browseFolder();
    void generate();
    void runFinished();
    void setRunning(bool running);
    void storeOutPath();

    ResultTable m_list;
    GenerationRunner *m_runner;
    bool m_opened = false;
    GenerationSettings m_stored; // folder and envelope switch of cman.ini
    int m_returnRow = 1; // 1-based row of the grid to stand on after a rebuild
    QString m_runFolder; // the folder of the run in progress
};
