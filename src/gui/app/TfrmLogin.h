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
    Q_PROPERTY(QStringList FreeUserList READ freeUserList WRITE setFreeUserList)
    Q_PROPERTY(QStringList BoxList READ boxList WRITE setBoxList)
    Q_PROPERTY(bool ShowBox READ showBox WRITE setShowBox)
    Q_PROPERTY(bool FreeUser READ freeUser)

public:
    explicit TfrmLogin(QWidget *parent = nullptr);

    // Names listed in lbxIDUser.
    void setUserNames(const QStringList &names);

    // Users that need no password.
    QStringList freeUserList() const { return m_freeUserList; }
    void setFreeUserList(const QStringList &names) { m_freeUserList = names; }
    // Mailbox ids; setting them fills cbxBox and chooses the first.
    QStringList boxList() const { return m_boxList; }
    void setBoxList(const QStringList &ids);
    bool showBox() const { return m_showBox; }
    void setShowBox(bool show);
    // The name in tbxUser is a user without password (letter case aside).
    bool freeUser() const;

    // Chooses the mailbox id in cbxBox, or types it when it is not listed.
    void setBox(const QString &id);
    QString box() const;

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
