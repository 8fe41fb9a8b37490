#pragma once

#include "input/InputRules.h"

#include <QClipboard>
#include <QColor>
#include <QLineEdit>

class QAction;

// Edit box of the data windows, with an optional find button (F2) and an
// optional second button (Ins). Typed, pasted, dropped and input-method text
// passes the key filter of its mode; numbers are rewritten with DigitFormat
// when the field is left; Enter moves to the next control.
class TVxRzButtonEdit : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(bool IntegersOnly READ integersOnly WRITE setIntegersOnly)
    Q_PROPERTY(bool RealOnly READ realOnly WRITE setRealOnly)
    Q_PROPERTY(bool AlphabetOnly READ alphabetOnly WRITE setAlphabetOnly)
    Q_PROPERTY(int TopOnScreen READ topOnScreen)
    Q_PROPERTY(int LeftOnScreen READ leftOnScreen)
    Q_PROPERTY(int BottomOnScreen READ bottomOnScreen)
    Q_PROPERTY(int RightOnScreen READ rightOnScreen)
    Q_PROPERTY(QString DigitFormat READ digitFormat WRITE setDigitFormat)
    Q_PROPERTY(qlonglong IntValue READ intValue WRITE setIntValue)
    Q_PROPERTY(double RealValue READ realValue WRITE setRealValue)
    Q_PROPERTY(QChar PasswordChar READ passwordChar WRITE setPasswordChar)
    Q_PROPERTY(bool CharNumOnly READ charNumOnly WRITE setCharNumOnly)
    Q_PROPERTY(bool UpperCase READ upperCase WRITE setUpperCase)
    Q_PROPERTY(bool FindButtonVisible READ findButtonVisible WRITE setFindButtonVisible)
    Q_PROPERTY(bool AltButtonVisible READ altButtonVisible WRITE setAltButtonVisible)
    Q_PROPERTY(QColor FrameHotColor READ frameHotColor WRITE setFrameHotColor)

public:
    explicit TVxRzButtonEdit(QWidget *parent = nullptr);

    bool integersOnly() const { return m_mode.integersOnly; }
    bool realOnly() const { return m_mode.realOnly; }
    bool alphabetOnly() const { return m_mode.alphabetOnly; }
    bool charNumOnly() const { return m_mode.charNumOnly; }
    // Switching one of IntegersOnly, RealOnly, AlphabetOnly on switches the
    // other two off. The text is not touched.
    void setIntegersOnly(bool on);
    void setRealOnly(bool on);
    void setAlphabetOnly(bool on);
    void setCharNumOnly(bool on);

    // Screen coordinates of the control's edges.
    int topOnScreen() const;
    int leftOnScreen() const;
    int bottomOnScreen() const;
    int rightOnScreen() const;

    QString digitFormat() const { return m_digitFormat; }
    void setDigitFormat(const QString &format);

    // The text read as a number in the widget's locale; 0 outside the mode.
    qint64 intValue() const;
    double realValue() const;
    // Show the number with DigitFormat; no effect outside the mode.
    void setIntValue(qint64 value);
    void setRealValue(double value);

    // A non-null character hides the text behind it.
    QChar passwordChar() const { return m_passwordChar; }
    void setPasswordChar(QChar c);

    // Typed and pasted letters become capitals (code fields).
    bool upperCase() const { return m_upperCase; }
    void setUpperCase(bool on) { m_upperCase = on; }

    bool findButtonVisible() const;
    void setFindButtonVisible(bool visible);
    bool altButtonVisible() const;
    void setAltButtonVisible(bool visible);
    // The buttons' actions; a field makes them when they are first asked for.
    QAction *findAction();
    QAction *altAction();
    // Room the visible buttons take inside the box, for sizing a field to its text.
    int buttonsWidth() const;

    // Red marks a required field. Invalid (the default) draws the plain frame.
    QColor frameHotColor() const { return m_frameHotColor; }
    void setFrameHotColor(const QColor &color);

signals:
    void findClicked();
    void altClicked();
    // Each typed character that passed the key filter, before it goes in. A
    // handler (direct connection) may change it or set it to QChar() to
    // consume it, for example to complete the code itself.
    void keyPressed(QChar &key);
    // The focus moved to another control of the window, after the number was
    // rewritten.
    void exited();
    // Typed or inserted text was refused or cut to the field's width; the
    // note is also shown as a tip below the field.
    void inputRefused(const QString &note);

protected:
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void inputMethodEvent(QInputMethodEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void dropEvent(QDropEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    QAction *buttonFor(const QKeyEvent &e) const;
    QString textWithoutSelection() const;
    // What of text may go in next to remaining; says what was left out.
    QString insertable(const QString &text, const QString &remaining);
    void refuse(const QString &note);
    void pasteFiltered(QClipboard::Mode mode);
    void updateLook();
    void makeButtons();

    NumberMode m_mode;
    QString m_digitFormat;
    QChar m_passwordChar;
    bool m_upperCase = false;
    QColor m_frameHotColor;
    QAction *m_findAction = nullptr;
    QAction *m_altAction = nullptr;
};
