#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class TVxRzButtonEdit;
class TVxRzComboBox;

// Login dialog: user name, password and the mailbox for the run. Enter
// anywhere presses OK.
class TfrmLogin : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(QStringList FreeUserList READ freeUserList)
    Q_PROPERTY(QStringList BoxList READ boxList)
    Q_PROPERTY(bool ShowBox READ showBox)
    Q_PROPERTY(bool FreeUser READ freeUser)

public:
    struct Inputs
    {
        QStringList UserNames; // listed in lbxIDUser
        QStringList FreeUserList; // users that need no password
        QStringList BoxList; // mailbox ids in cbxBox, the first chosen
        bool ShowBox = true; // shows cbxBox and its label
        QString Box; // chosen in cbxBox (typed when not listed) instead of the first
    };

    explicit TfrmLogin(const Inputs &inputs, QWidget *parent = nullptr);

    QStringList freeUserList() const { return m_freeUserList; }
    QStringList boxList() const { return m_boxList; }
    bool showBox() const { return m_showBox; }
    // The name in tbxUser is a user without password (letter case aside).
    bool freeUser() const;
    // The mailbox id chosen or typed in cbxBox.
    QString box() const;
    // The user name and password typed.
    QString user() const;
    QString password() const;

private:
    QListWidget *lbxIDUser;
    TVxRzButtonEdit *tbxUser;
    TVxRzButtonEdit *tbxPassword;
    TVxRzComboBox *cbxBox;
    QPushButton *bOK;
    QPushButton *bCancel;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void userClicked(QListWidgetItem *item);
    void userDoubleClicked(QListWidgetItem *item);

    QStringList m_freeUserList;
    QStringList m_boxList;
    bool m_showBox = true;
    QLabel *m_boxLabel;
};
