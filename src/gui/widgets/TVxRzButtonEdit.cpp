/*
 * A QLineEdit that sends typed keys, input-method commits, pastes from the clipboard or selection,
 * and drops through its mode's filter. Refusals show a tip and emit inputRefused. The two trailing
 * buttons are made lazily and together, and F2 and Ins trigger them only while they are visible.
 * updateLook recomputes the style sheet when the hot colour, password character, enabled state or
 * read-only state changes. Leaving the field rewrites its text with TextOnLeave before exited is
 * emitted.
 */
#include "widgets/TVxRzButtonEdit.h"

#include "widgets/InputControl.h"

#include <QAction>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QStyle>
#include <QToolTip>

namespace {

bool withoutModifiers(const QKeyEvent &e)
{
    // The keypad modifier is masked out, so keypad Enter or Insert counts as unmodified.
    return (e.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// The two button icons, loaded once: loading them for every field was most of
// the time it took to open an editor.
const QIcon &findIcon(const QStyle *style)
{
    // These are function-local statics, so the style of the first call decides the fallback icon
    // for every later field; a theme icon, when present, wins.
    static const QIcon icon
        = QIcon::fromTheme(QStringLiteral("edit-find"), style->standardIcon(QStyle::SP_FileDialogContentsView));
    return icon;
}

const QIcon &altIcon(const QStyle *style)
{
    static const QIcon icon
        = QIcon::fromTheme(QStringLiteral("document-new"), style->standardIcon(QStyle::SP_FileDialogNewFolder));
    return icon;
}

} // namespace

TVxRzButtonEdit::TVxRzButtonEdit(QWidget *parent)
    : QLineEdit(parent)
{
    InputControl::markCreated(this);
    updateLook();
}

// Most fields have no buttons, and each button is a widget of its own: they
// are made, both at once so that the find button stays first, when needed.
void TVxRzButtonEdit::makeButtons()
{
    // The find action doubles as the mark that both buttons exist.
    if (m_findAction)
        return;
    m_findAction = addAction(findIcon(style()), QLineEdit::TrailingPosition);
    m_altAction = addAction(altIcon(style()), QLineEdit::TrailingPosition);
    m_findAction->setToolTip(QStringLiteral("F2"));
    m_altAction->setToolTip(QStringLiteral("Ins"));
    m_findAction->setVisible(false);
    m_altAction->setVisible(false);
    connect(m_findAction, &QAction::triggered, this, &TVxRzButtonEdit::findClicked);
    connect(m_altAction, &QAction::triggered, this, &TVxRzButtonEdit::altClicked);
}

QAction *TVxRzButtonEdit::findAction()
{
    makeButtons();
    return m_findAction;
}

QAction *TVxRzButtonEdit::altAction()
{
    makeButtons();
    return m_altAction;
}

void TVxRzButtonEdit::setIntegersOnly(bool on)
{
    m_mode.setIntegersOnly(on);
}

void TVxRzButtonEdit::setRealOnly(bool on)
{
    m_mode.setRealOnly(on);
}

void TVxRzButtonEdit::setAlphabetOnly(bool on)
{
    m_mode.setAlphabetOnly(on);
}

void TVxRzButtonEdit::setCharNumOnly(bool on)
{
    m_mode.charNumOnly = on;
}

int TVxRzButtonEdit::topOnScreen() const
{
    return mapToGlobal(QPoint(0, 0)).y();
}

int TVxRzButtonEdit::leftOnScreen() const
{
    return mapToGlobal(QPoint(0, 0)).x();
}

int TVxRzButtonEdit::bottomOnScreen() const
{
    return topOnScreen() + height();
}

int TVxRzButtonEdit::rightOnScreen() const
{
    return leftOnScreen() + width();
}

void TVxRzButtonEdit::setDigitFormat(const QString &format)
{
    m_digitFormat = format;
}

qint64 TVxRzButtonEdit::intValue() const
{
    return ReadIntValue(m_mode, text(), locale());
}

double TVxRzButtonEdit::realValue() const
{
    return ReadRealValue(m_mode, text(), locale());
}

void TVxRzButtonEdit::setIntValue(qint64 value)
{
    if (m_mode.integersOnly)
        setText(FormatNumber(value, m_digitFormat, locale()));
}

void TVxRzButtonEdit::setRealValue(double value)
{
    if (m_mode.realOnly)
        setText(FormatNumber(value, m_digitFormat, locale(), false));
}

void TVxRzButtonEdit::setPasswordChar(QChar c)
{
    m_passwordChar = c;
    // A null character returns to normal echo; the character itself reaches the control only
    // through the style-sheet rule that updateLook builds.
    setEchoMode(c.isNull() ? QLineEdit::Normal : QLineEdit::Password);
    updateLook();
}

int TVxRzButtonEdit::buttonsWidth() const
{
    // A side button is its 16-pixel icon with margins.
    constexpr int perButton = 26;
    // Example: both buttons visible give 52 pixels, none gives 0; a button never made counts as
    // hidden.
    return perButton * ((findButtonVisible() ? 1 : 0) + (altButtonVisible() ? 1 : 0));
}

bool TVxRzButtonEdit::findButtonVisible() const
{
    return m_findAction && m_findAction->isVisible();
}

void TVxRzButtonEdit::setFindButtonVisible(bool visible)
{
    // Hiding a button that was never made does not create it; showing either one makes both.
    if (visible || m_findAction)
        findAction()->setVisible(visible);
}

bool TVxRzButtonEdit::altButtonVisible() const
{
    return m_altAction && m_altAction->isVisible();
}

void TVxRzButtonEdit::setAltButtonVisible(bool visible)
{
    if (visible || m_altAction)
        altAction()->setVisible(visible);
}

void TVxRzButtonEdit::setFrameHotColor(const QColor &color)
{
    m_frameHotColor = color;
    updateLook();
}

QAction *TVxRzButtonEdit::buttonFor(const QKeyEvent &e) const
{
    if (!withoutModifiers(e))
        return nullptr;
    if (e.key() == Qt::Key_F2 && findButtonVisible())
        return m_findAction;
    if (e.key() == Qt::Key_Insert && altButtonVisible())
        return m_altAction;
    return nullptr;
}

bool TVxRzButtonEdit::event(QEvent *e)
{
    // F2 and Ins belong to the shown buttons, not to shortcuts of the window.
    if (e->type() == QEvent::ShortcutOverride && buttonFor(*static_cast<QKeyEvent *>(e))) {
        e->accept();
        return true;
    }
    return QLineEdit::event(e);
}

void TVxRzButtonEdit::keyPressEvent(QKeyEvent *e)
{
    if (QAction *button = buttonFor(*e)) {
        button->trigger();
        e->accept();
        return;
    }
    // Enter still goes to QLineEdit first, so returnPressed is emitted before the focus moves on.
    if (InputControl::isEnterKey(*e)) {
        QLineEdit::keyPressEvent(e); // returnPressed
        e->accept();
        focusNextChild();
        return;
    }
    // The paste shortcut goes through the filter instead of QLineEdit's own paste; in a read-only
    // field it is swallowed.
    if (e->matches(QKeySequence::Paste)) {
        if (!isReadOnly())
            pasteFiltered(QClipboard::Clipboard);
        e->accept();
        return;
    }
    const QString keys = e->text();
    // Keys without text, such as arrows, Delete and function keys, and every key in a read-only
    // field are handled by QLineEdit unchanged.
    if (keys.isEmpty() || isReadOnly()) {
        QLineEdit::keyPressEvent(e);
        return;
    }
    const QString remaining = textWithoutSelection();
    QString passed;
    QString refused;
    // Each character is tested against the remaining text plus what already passed, so each test
    // sees the earlier characters of the same event.
    for (QChar key : keys) {
        if (m_upperCase)
            key = key.toUpper();
        if (!AcceptsKey(m_mode, key, remaining + passed, locale())) {
            refused += key;
            continue;
        }
        // keyPressed hands over the key by reference; a handler may replace it, and a key set to
        // QChar() is dropped without being counted as refused.
        emit keyPressed(key);
        if (!key.isNull())
            passed += key;
    }
    if (!refused.isEmpty())
        refuse(RefusedInputNote(m_mode, refused));
    else if (!passed.isEmpty() && remaining.size() + passed.size() > maxLength())
        refuse(QStringLiteral("The field takes at most %1 characters.").arg(maxLength()));
    // When nothing was refused, changed or consumed, QLineEdit gets the event as it came;
    // otherwise only the passed characters are inserted, without control characters or DEL.
    if (passed == keys) {
        QLineEdit::keyPressEvent(e);
        return;
    }
    passed.removeIf([](QChar c) { return c.unicode() < 32 || c.unicode() == 0x7f; });
    if (!passed.isEmpty())
        insert(passed);
    e->accept();
}

void TVxRzButtonEdit::inputMethodEvent(QInputMethodEvent *e)
{
    const QString commit = e->commitString();
    const QString passed = isReadOnly() ? commit : insertable(commit, textWithoutSelection());
    if (passed == commit) {
        QLineEdit::inputMethodEvent(e);
        return;
    }
    // A new event carries the same preedit string and attributes with the filtered commit, and
    // keeps the replacement range.
    QInputMethodEvent filtered(e->preeditString(), e->attributes());
    filtered.setCommitString(passed, e->replacementStart(), e->replacementLength());
    QLineEdit::inputMethodEvent(&filtered);
    e->setAccepted(filtered.isAccepted());
}

void TVxRzButtonEdit::contextMenuEvent(QContextMenuEvent *e)
{
    // The caller owns this menu. The || stops at the first disconnect that succeeds, so only an
    // action that was really wired to paste is reconnected to the filtered paste.
    QMenu *menu = createStandardContextMenu();
    // The menu's paste goes through the filter; the menu may connect it either way.
    for (QAction *action : menu->actions())
        if (disconnect(action, &QAction::triggered, this, &QLineEdit::paste)
            || disconnect(action, SIGNAL(triggered()), this, SLOT(paste())))
            connect(action, &QAction::triggered, this, [this] { pasteFiltered(QClipboard::Clipboard); });
    // popup returns at once, so the menu deletes itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(e->globalPos());
    e->accept();
}

void TVxRzButtonEdit::dropEvent(QDropEvent *e)
{
    const QString dropped = e->mimeData()->text();
    const QString passed = isReadOnly() ? dropped : insertable(dropped, text());
    if (passed == dropped) {
        QLineEdit::dropEvent(e);
        return;
    }
    // The filtered text travels in a new MIME payload and drop event with the same position,
    // actions, buttons and modifiers; the outcome is copied back to the original event.
    QMimeData data;
    data.setText(passed);
    QDropEvent filtered(e->position(), e->possibleActions(), &data, e->buttons(), e->modifiers());
    filtered.setDropAction(e->dropAction());
    QLineEdit::dropEvent(&filtered);
    e->setDropAction(filtered.dropAction());
    e->setAccepted(filtered.isAccepted());
}

void TVxRzButtonEdit::mouseReleaseEvent(QMouseEvent *e)
{
    // The middle button pastes the selection where the system has one.
    if (e->button() == Qt::MiddleButton && !isReadOnly() && QGuiApplication::clipboard()->supportsSelection()) {
        // Clearing the selection first makes the pasted text go in at the cursor instead of
        // replacing the selected part.
        deselect();
        pasteFiltered(QClipboard::Selection);
        e->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(e);
}

void TVxRzButtonEdit::focusOutEvent(QFocusEvent *e)
{
    // A popup or another window taking the focus does not leave the field.
    const bool leaving = e->reason() != Qt::PopupFocusReason && e->reason() != Qt::ActiveWindowFocusReason;
    if (leaving) {
        // The rewrite happens before QLineEdit's own focus-out handling, so editingFinished and
        // exited both see the rewritten text.
        const QString shown = TextOnLeave(m_mode, text(), m_digitFormat, locale());
        if (shown != text())
            setText(shown);
    }
    QLineEdit::focusOutEvent(e);
    if (leaving)
        emit exited();
}

void TVxRzButtonEdit::changeEvent(QEvent *e)
{
    QLineEdit::changeEvent(e);
    if (e->type() == QEvent::EnabledChange || e->type() == QEvent::ReadOnlyChange)
        updateLook();
}

QString TVxRzButtonEdit::textWithoutSelection() const
{
    QString t = text();
    // Example: "abcdef" with "cd" selected gives "abef", the text that remains once input replaces
    // the selection.
    if (hasSelectedText())
        t.remove(selectionStart(), selectedText().size());
    return t;
}

QString TVxRzButtonEdit::insertable(const QString &text, const QString &remaining)
{
    QString note;
    const QString passed = InsertedText(m_mode, m_upperCase ? text.toUpper() : text, remaining, locale(), note);
    // A note from the filter takes precedence over the width note; with neither, no tip is shown.
    if (!note.isEmpty())
        refuse(note);
    else if (remaining.size() + passed.size() > maxLength())
        refuse(CutToWidthNote(maxLength()));
    return passed;
}

void TVxRzButtonEdit::refuse(const QString &note)
{
    QToolTip::showText(mapToGlobal(QPoint(0, height())), note, this);
    emit inputRefused(note);
}

void TVxRzButtonEdit::pasteFiltered(QClipboard::Mode mode)
{
    const QString passed = insertable(QGuiApplication::clipboard()->text(mode), textWithoutSelection());
    // An empty result is still inserted when text is selected, so the paste deletes the selection
    // as a normal paste would.
    if (!passed.isEmpty() || hasSelectedText())
        insert(passed);
}

void TVxRzButtonEdit::updateLook()
{
    // The character goes into the style sheet as its Unicode number; a null character adds no
    // rule.
    const QString password = m_passwordChar.isNull()
        ? QString()
        : QStringLiteral("lineedit-password-character: %1;").arg(m_passwordChar.unicode());
    InputControl::applyLook(this, m_frameHotColor, isReadOnly(), password);
}
