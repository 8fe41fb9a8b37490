#pragma once

#include "db/ResultTable.h"
#include "documents/TCusresMSG.h"
#include "exchange/ExchangeSettings.h"

#include <QDialog>
#include <QString>

class DataGrid;
class ExchangeRunner;
class FileCheckList;
class FindService;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTextEdit;
class QTimer;
class QToolButton;
class SignRunner;
class TDMD;

// The signing and exchange window: signs the generated XML files with the
// external signer, sends the signed files and receives the customs answers.
// Signing, sending and receiving run off the window thread.
class TfrmSign : public QDialog
{
    Q_OBJECT

public:
    struct Inputs
    {
        TDMD &dmd; // manifest database; sending and receiving open their own connection
        FindService &finds; // the log viewer
        QString IniFile; // cman.ini
        QString userLogin; // the logged-in user's name
        QString BOX; // the mailbox
    };

    // Throws InputError naming the texts of inputs that are empty.
    explicit TfrmSign(Inputs inputs, QWidget *parent = nullptr);
    ~TfrmSign() override;

    // Whether signing, sending or receiving is under way.
    bool isBusy() const;
    // The signer program as it will be used (and stored on closing).
    QString signerProgram() const { return m_signerProgram; }
    void setSignerProgram(const QString &program) { m_signerProgram = program; }
    // Sign without a signer program asks for one with this title; cancelled,
    // nothing is signed and the window says so.
    static QString signerPickerTitle();
    static QString noSignerText();
    // Lines the log keeps; older ones go.
    static constexpr int logLines = 500;

private:
    QLineEdit *tbXMLFolder;
    QToolButton *bXMLFolder;
    FileCheckList *shlXML;
    QLineEdit *tbUSER;
    QLineEdit *tbPIN;
    QPushButton *bSign;
    FileCheckList *shlSign;
    QPushButton *bSend;
    QPushButton *bReceive;
    QList<QCheckBox *> chgSubJM; // the receiving parties, chgSubJM0 ..
    QToolButton *tbXMLRecShow;
    DataGrid *DBG;
    QTextEdit *redCusres;
    // Every step of the runs: time, what ran, the file and the result.
    QPlainTextEdit *mmLog;
    QProgressBar *PGS;
    QLineEdit *tbReceiveFolder;
    QToolButton *bReceiveFolder;
    QLabel *stUserLogin;
    QLabel *stBox;
    QLabel *stMail;

public:
    // The receiving party: the highest ticked item, -1 without one.
    int receiverIndex() const;

    void bSignClick();
    void bSendClick();
    void bReceiveClick();
    // Reloads the status grid: the mailbox's answers, the latest first, the first row current.
    void LoadCusres();
    // Shows one answer in words; highlighted, its first line is large and in its status colour.
    void ShowCusres(const TCusresMSG &answer, bool highlight);
    // Asks for the period of the receive-folder check in seconds and stores it.
    void changePeriod();

public slots:
    void done(int result) override;

signals:
    // A sign, send or receive run, or a processing run of the timer, has
    // ended and its outcome has been shown.
    void runFinished();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void loadSettings();
    void browseFolder(QLineEdit *field);
    void setBusy(bool busy, bool waitCursor = true);
    // The periodic check of the receive folder, and its run.
    void timerTick();
    // False when nothing waits in the receive folder or it cannot be used (said in stMail).
    bool startProcessing();
    void processingFinished();
    static QString waitText();
    void signFinished();
    void exchangeFinished();
    // What a Send did with each file, into the log; a file the web API service refused is also shown in a box.
    void showSent();
    // A line of the log, headed by the time and what runs ("Send", "Receive" ...).
    void log(const QString &text);
    void appendLog(const QString &running, const QString &text);

    Inputs m_inputs;
    ExchangeSettings m_settings;
    ResultTable m_answers;
    QString m_signerProgram;
    SignRunner *m_signRunner;
    ExchangeRunner *m_exchangeRunner;

public:
    // Ticks every 100 ms; PGS counts the ticks up to "PGSTime", then the receive folder is processed.
private:
    QTimer *TimerPGS;

private:
    QTimer *m_blink; // stMail blinks while answers are processed
    enum class Run { None, Send, Receive, Processing };
    static QString runName(Run run);
    Run m_run = Run::None;
    bool m_webApiMode = false; // the last Receive went by the web API
    QString m_keptAside; // what the last Receive kept aside, said again after the processing it started
    bool m_opened = false;
    bool m_loaded = false; // the settings were read into the fields
};
