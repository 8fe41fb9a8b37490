/*
 * Edits one mailbox's record through sixteen fields on four tabs. The constructor loads the record
 * for EDIBOX from EDIUserStore, fills the fields from it or from the defaults of EDIUserSettings,
 * and remembers the loaded id and reference number. OK reads the fields back through fields(),
 * asks before overwriting a mailbox that exists, and saves. Delete removes the mailbox named in
 * the id field and sets the flag that BoxDelete reports. The event filter masks password fields
 * again when they lose focus and rewrites login fields when they are entered.
 */
#include "exchange/TfrmEDIUser.h"

#include "db/DbConnection.h"
#include "exchange/EDIUserStore.h"
#include "widgets/ErrorDisplay.h"
#include "widgets/PlainText.h"
#include "widgets/TVxRzButtonEdit.h"

#include <QAction>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Shown in place of each password character; setting a null QChar instead shows the text.
constexpr QChar maskChar = u'*';

// A maxLength of 0 leaves the field's own length limit in place.
TVxRzButtonEdit *newField(const char *name, int maxLength = 0)
{
    auto *field = new TVxRzButtonEdit;
    field->setObjectName(QString::fromLatin1(name));
    if (maxLength > 0)
        field->setMaxLength(maxLength);
    return field;
}

// Five characters hold any port up to 65535, and the field takes digits only.
TVxRzButtonEdit *newPortField(const char *name)
{
    TVxRzButtonEdit *field = newField(name, 5);
    field->setIntegersOnly(true);
    field->setCharNumOnly(true);
    return field;
}

// Rows appear in list order, one label and field each, and the page is added as the next tab.
QWidget *newPage(QTabWidget *tabs, const QString &title, const QList<QPair<QString, QWidget *>> &rows)
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    for (const auto &[label, field] : rows)
        form->addRow(label, field);
    tabs->addTab(page, title);
    return page;
}

} // namespace

const QString TfrmEDIUser::existsText = QStringLiteral("เมล์บ๊อกซ์นี้มีอยู่แล้ว !!!\r\nOK : อัพเดท\r\nCancel : ยกเลิก");
const QString TfrmEDIUser::askDeleteText = QStringLiteral("ต้องการลบหรือไม่?");

TfrmEDIUser::TfrmEDIUser(Inputs inputs, QWidget *parent)
    : QDialog(parent)
    , pcEDIUser(new QTabWidget)
    , tbIdBox(newField("tbIdBox", 4))
    , tbRefNum(newField("tbRefNum", 9))
    , tbTaxno(newField("tbTaxno", 35))
    , tbPopServer(newField("tbPopServer", 256))
    , ibPopPort(newPortField("ibPopPort"))
    , tbPopUser(newField("tbPopUser", 100))
    , tbPopPassword(newField("tbPopPassword", 100))
    , tbYourMail(newField("tbYourMail", 256))
    , tbSmtpServer(newField("tbSmtpServer", 256))
    , ibSmtpPort(newPortField("ibSmtpPort"))
    , tbSmtpUser(newField("tbSmtpUser", 100))
    , tbSmtpPassword(newField("tbSmtpPassword", 100))
    , tbToMail(newField("tbToMail", 256))
    , tbWebAPIServer(newField("tbWebAPIServer"))
    , tbWebAPIUsername(newField("tbWebAPIUsername"))
    , tbWebAPIPassword(newField("tbWebAPIPassword"))
    , bSave(new QPushButton(QStringLiteral("OK")))
    , bClose(new QPushButton(QStringLiteral("Cancel")))
    , bDelete(new QPushButton(QStringLiteral("Delete")))
    , m_inputs(std::move(inputs))
{
    setWindowTitle(QStringLiteral("EDI User Setting"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    pcEDIUser->setObjectName(QStringLiteral("pcEDIUser"));
    tbIdBox->setUpperCase(true);
    // Each password field is masked and gets its show button and focus filter.
    for (TVxRzButtonEdit *password : { tbPopPassword, tbSmtpPassword, tbWebAPIPassword })
        makePasswordField(password);

    newPage(pcEDIUser, QStringLiteral("EDI User"),
        { { QStringLiteral("รหัสเมล์บ๊อกซ์"), tbIdBox }, { QStringLiteral("เลขที่อ้างอิง"), tbRefNum },
            { QStringLiteral("TAX ID ผู้ใช้เมล์บ๊อกซ์"), tbTaxno } });
    newPage(pcEDIUser, QStringLiteral("POP3"),
        { { QStringLiteral("POP Server"), tbPopServer }, { QStringLiteral("Port"), ibPopPort },
            { QStringLiteral("user"), tbPopUser }, { QStringLiteral("password"), tbPopPassword },
            { QStringLiteral("your email"), tbYourMail } });
    newPage(pcEDIUser, QStringLiteral("SMTP"),
        { { QStringLiteral("SMTP Server"), tbSmtpServer }, { QStringLiteral("port"), ibSmtpPort },
            { QStringLiteral("user"), tbSmtpUser }, { QStringLiteral("password"), tbSmtpPassword },
            { QStringLiteral("To email"), tbToMail } });
    newPage(pcEDIUser, QStringLiteral("WebAPI"),
        { { QStringLiteral("Web API Server"), tbWebAPIServer }, { QStringLiteral("Username"), tbWebAPIUsername },
            { QStringLiteral("Password"), tbWebAPIPassword } });

    bSave->setObjectName(QStringLiteral("bSave"));
    bClose->setObjectName(QStringLiteral("bClose"));
    bDelete->setObjectName(QStringLiteral("bDelete"));
    // With auto-default off, pressing Enter in a field presses none of the buttons.
    for (QPushButton *button : { bSave, bClose, bDelete })
        button->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bSave);
    buttons->addWidget(bClose);
    buttons->addWidget(bDelete);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pcEDIUser);
    layout->addLayout(buttons);
    // Width is fixed at 480; height comes from the laid-out tabs.
    resize(480, sizeHint().height());

    connect(bSave, &QPushButton::clicked, this, &TfrmEDIUser::bSaveClick);
    connect(bClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(bDelete, &QPushButton::clicked, this, &TfrmEDIUser::bDeleteClick);
    // Entering an empty login field of one account takes the other account's.
    for (TVxRzButtonEdit *field : { tbPopUser, tbPopPassword, tbSmtpUser, tbSmtpPassword })
        field->installEventFilter(this);

    // A read failure leaves the constructor as an exception; a mailbox with no record gives no
    // value.
    const std::optional<EDIUserSettings> stored = EDIUserStore(m_inputs.UniCNT.database()).load(m_inputs.EDIBOX);
    if (stored)
        m_opened = { stored->idbox, stored->refnum };
    showSettings(stored.value_or(EDIUserSettings {}));
    pcEDIUser->setCurrentIndex(0);
    tbIdBox->setFocus();
}

void TfrmEDIUser::makePasswordField(TVxRzButtonEdit *field)
{
    field->setPasswordChar(maskChar);
    field->setAltButtonVisible(true);
    field->altAction()->setToolTip(QStringLiteral("Show the password while the field has the cursor (Ins)"));
    // The button clears the mask and puts the cursor in the field, so the FocusOut that masks it
    // again comes once the cursor moves on.
    connect(field, &TVxRzButtonEdit::altClicked, this, [field] {
        field->setFocus();
        field->setPasswordChar(QChar());
    });
    // Masked again as soon as the cursor leaves it (eventFilter).
    field->installEventFilter(this);
}

bool TfrmEDIUser::eventFilter(QObject *watched, QEvent *event)
{
    // Every FocusOut of a password field restores the mask, whether or not the text was shown.
    if (event->type() == QEvent::FocusOut) {
        for (TVxRzButtonEdit *password : { tbPopPassword, tbSmtpPassword, tbWebAPIPassword })
            if (watched == password)
                password->setPasswordChar(maskChar);
    } else if (event->type() == QEvent::FocusIn) {
        // Each login field is paired with its counterpart on the other account; AccountTextOnEntry
        // gets both current texts and its result replaces the entered field's text.
        const QList<QPair<TVxRzButtonEdit *, TVxRzButtonEdit *>> pairs { { tbPopUser, tbSmtpUser },
            { tbPopPassword, tbSmtpPassword }, { tbSmtpUser, tbPopUser }, { tbSmtpPassword, tbPopPassword } };
        for (const auto &[field, other] : pairs)
            if (watched == field)
                field->setText(AccountTextOnEntry(field->text(), other->text()));
    }
    // The event is never consumed, so the fields still receive their focus changes.
    return QDialog::eventFilter(watched, event);
}

void TfrmEDIUser::showSettings(const EDIUserSettings &s)
{
    tbIdBox->setText(s.idbox);
    tbRefNum->setText(s.refnum);
    tbTaxno->setText(s.taxno);
    tbPopServer->setText(s.pop3);
    ibPopPort->setIntValue(s.pop3port);
    tbPopUser->setText(s.pop3user);
    tbPopPassword->setText(s.pop3pwd);
    tbYourMail->setText(s.youremail);
    tbSmtpServer->setText(s.smtp);
    ibSmtpPort->setIntValue(s.smtpport);
    tbSmtpUser->setText(s.smtpuser);
    tbSmtpPassword->setText(s.smtppwd);
    tbToMail->setText(s.toemail);
    tbWebAPIServer->setText(s.webapiserver);
    tbWebAPIUsername->setText(s.webapiusername);
    tbWebAPIPassword->setText(s.webapipassword);
}

EDIUserSettings TfrmEDIUser::fields() const
{
    EDIUserSettings s;
    s.idbox = tbIdBox->text();
    s.refnum = tbRefNum->text();
    s.taxno = tbTaxno->text();
    s.pop3 = tbPopServer->text();
    // The port fields' integer values are narrowed to int for the record.
    s.pop3port = static_cast<int>(ibPopPort->intValue());
    s.pop3user = tbPopUser->text();
    s.pop3pwd = tbPopPassword->text();
    s.youremail = tbYourMail->text();
    s.smtp = tbSmtpServer->text();
    s.smtpport = static_cast<int>(ibSmtpPort->intValue());
    s.smtpuser = tbSmtpUser->text();
    s.smtppwd = tbSmtpPassword->text();
    s.toemail = tbToMail->text();
    s.webapiserver = tbWebAPIServer->text();
    s.webapiusername = tbWebAPIUsername->text();
    s.webapipassword = tbWebAPIPassword->text();
    return s;
}

void TfrmEDIUser::bSaveClick()
{
    // Each save clears the delete flag, so BoxDelete is true only when the last successful action
    // was a delete.
    m_boxDelete = false;
    const EDIUserSettings settings = fields();
    EDIUserStore store(m_inputs.UniCNT.database());
    bool there = false;
    // A failed existence check is shown and stops the save.
    if (!RunShowingErrors(this, [&] { there = store.exists(settings.idbox); }))
        return;
    // Overwriting an existing mailbox needs OK; Cancel is the default, and closing the box counts
    // as not OK.
    if (there
        && PlainMessageBox::question(
               this, windowTitle(), existsText, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel)
            != QMessageBox::Ok)
        return;
    // The counter shown at opening does not take back numbers drawn since.
    const std::optional<QString> refnumShown
        = m_opened && m_opened->first.compare(settings.idbox, Qt::CaseInsensitive) == 0
        ? std::optional(m_opened->second)
        : std::nullopt;
    // The loaded counter goes along only when the id saved matches the loaded one ignoring case:
    // loaded "ab01", saved "AB01" passes it; saving under another id passes none. The dialog
    // closes only if the save succeeded.
    if (RunShowingErrors(this, [&] { store.save(settings, refnumShown); }))
        accept();
}

void TfrmEDIUser::bDeleteClick()
{
    // No is the default, so only an explicit Yes deletes.
    if (PlainMessageBox::question(
            this, windowTitle(), askDeleteText, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // The id field as it stands names the mailbox removed, and it can differ from EDIBOX once
    // edited.
    if (!RunShowingErrors(this, [&] { EDIUserStore(m_inputs.UniCNT.database()).remove(tbIdBox->text()); }))
        return;
    // Set only after the removal succeeded.
    m_boxDelete = true;
    accept();
}
