#pragma once

#include "manifest/ManifestList.h"

#include <QMainWindow>
#include <QString>
#include <memory>

class DataGrid;
class FindService;
class LoginRoutine;
class LoginSession;
class QAction;
class QLabel;
class QLineEdit;
class QRadioButton;
class TDMD;
struct PrintVariant;

// The main window: the mailbox's manifests with the items of the current one,
// the filter and the application menu.
class TfrmCmanMain : public QMainWindow
{
    Q_OBJECT

public:
    explicit TfrmCmanMain(TDMD &dmd, QWidget *parent = nullptr);
    ~TfrmCmanMain() override;

    // Reloads the list under the checked filter and puts the cursor on FRefno.
    void LoadList();
    // The filter the radio buttons choose.
    ManifestFilter filter() const;
    // The menu command with this caption (access key included); null when missing.
    QAction *command(const QString &caption) const;
    // True once the start-up asked for the end of the program.
    bool startupEnded() const { return m_ended; }
    LoginSession *session() const { return m_session.get(); }

private:
    QRadioButton *rdbShowPending;
    QRadioButton *rdbShowComplete;
    QRadioButton *rdbShowAll;
    DataGrid *dbgM;
    DataGrid *dbgD;
    QLineEdit *tbSearch; // shows only the manifests whose row holds the text
    QLabel *stUserLogin;
    QLabel *stBox;

public:
    QString iniCMAN;
    QString FRefno;
    bool FDesignReport = false;

signals:
    // The start-up is over: the list is loaded, or the program ends.
    void startupFinished();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void startUp();
    void endProgram();
    void buildMenu();
    void showCaptions();
    void ediUserSetting();
    void changeUser();
    void setupDB(const QString &section);
    void userSetting();
    void genXML();
    // The signing and exchange window; the list is reloaded afterwards.
    void sign();
    void about();
    void showItems(int manifestRow);
    // The header editor for a manifest; an empty number for a new one.
    void openManifest(const QString &refNo);
    // The single print of the selected manifest; designer mode lasts for one print.
    void print(const PrintVariant &variant);
    // "P&rint more": the group print of the manifests chosen in the selection dialog.
    void printMore();
    void freightForwarder();
    void carDriver(bool carMode);
    void address(const QString &table);

    TDMD &m_dmd;
    ManifestList m_list;
    std::unique_ptr<LoginSession> m_session;
    std::unique_ptr<LoginRoutine> m_login;
    std::unique_ptr<FindService> m_finds;
    QWidget *m_listPanel;
    bool m_started = false;
    bool m_ended = false;
};
