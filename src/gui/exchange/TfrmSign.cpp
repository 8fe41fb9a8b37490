/*
 * Drives signing and exchange of customs XML files for one mailbox. Files ticked in the XML list
 * go to SignRunner with the signer program, user and PIN; files ticked in the signed list go to
 * ExchangeRunner to be sent, and Receive fetches into the receive folder. A 100 ms timer fills the
 * progress bar and, each time it is full, starts a processing run over the receive folder that
 * applies answers and reloads the answer grid. m_run records which exchange run is in progress, so
 * finishing, logging and the busy cursor treat each kind apart. Settings load on first show and
 * are stored on close.
 */
#include "exchange/TfrmSign.h"

#include "Clock.h"
#include "CoreError.h"
#include "datamodule/TDMD.h"
#include "documents/SubjectBuilder.h"
#include "exchange/AnswerView.h"
#include "exchange/ExchangeRunner.h"
#include "exchange/FileCheckList.h"
#include "exchange/RowPicking.h"
#include "exchange/SignRunner.h"
#include "exchange/SignSettings.h"
#include "lookups/FindService.h"
#include "settings/IniFile.h"
#include "widgets/DataGrid.h"
#include "widgets/ErrorDisplay.h"
#include "widgets/GridHelpers.h"
#include "widgets/PlainText.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

namespace {

// Collects every required text that is empty so one error names them all: with IniFile and BOX
// empty it ends "without IniFile, BOX.". The throw comes while the members are being initialised,
// so the constructor body never runs.
const TfrmSign::Inputs &checked(const TfrmSign::Inputs &inputs)
{
    QStringList empty;
    const std::pair<const char *, const QString *> texts[] { { "IniFile", &inputs.IniFile },
        { "userLogin", &inputs.userLogin }, { "BOX", &inputs.BOX } };
    for (const auto &[name, text] : texts)
        if (text->isEmpty())
            empty << QString::fromLatin1(name);
    if (!empty.isEmpty())
        throw InputError(
            QStringLiteral("The signing window cannot open without %1.").arg(empty.join(QStringLiteral(", "))));
    return inputs;
}

} // namespace

TfrmSign::TfrmSign(Inputs inputs, QWidget *parent)
    : QDialog(parent)
    , tbXMLFolder(new QLineEdit)
    , bXMLFolder(new QToolButton)
    , shlXML(new FileCheckList(QStringLiteral("*.xml"), true))
    , tbUSER(new QLineEdit)
    , tbPIN(new QLineEdit)
    , bSign(new QPushButton(QStringLiteral("Sign")))
    , shlSign(new FileCheckList(QStringLiteral("*.sign"), false))
    , bSend(new QPushButton(QStringLiteral("Send")))
    , bReceive(new QPushButton(QStringLiteral("Receive")))
    , tbXMLRecShow(new QToolButton)
    , DBG(new DataGrid)
    , redCusres(new QTextEdit)
    , mmLog(new QPlainTextEdit)
    , PGS(new QProgressBar)
    , tbReceiveFolder(new QLineEdit)
    , bReceiveFolder(new QToolButton)
    , stUserLogin(NewPlainLabel())
    , stBox(NewPlainLabel())
    , stMail(NewPlainLabel())
    , m_inputs(checked(inputs))
    , m_signRunner(new SignRunner(this))
    , m_exchangeRunner(new ExchangeRunner(this))
    , TimerPGS(new QTimer(this))
    , m_blink(new QTimer(this))
{
    setWindowTitle(QStringLiteral("Sign"));
    // Object names come from one table of widget and name pairs.
    const std::pair<QWidget *, const char *> names[] { { tbXMLFolder, "tbXMLFolder" }, { bXMLFolder, "bXMLFolder" },
        { shlXML, "shlXML" }, { tbUSER, "tbUSER" }, { tbPIN, "tbPIN" }, { bSign, "bSign" }, { shlSign, "shlSign" },
        { bSend, "bSend" }, { bReceive, "bReceive" }, { tbXMLRecShow, "tbXMLRecShow" }, { DBG, "DBG" },
        { redCusres, "redCusres" }, { mmLog, "mmLog" }, { PGS, "PGS" }, { tbReceiveFolder, "tbReceiveFolder" },
        { bReceiveFolder, "bReceiveFolder" }, { stUserLogin, "stUserLogin" }, { stBox, "stBox" },
        { stMail, "stMail" } };
    for (const auto &[widget, name] : names)
        widget->setObjectName(QString::fromLatin1(name));

    tbXMLFolder->setReadOnly(true);
    tbReceiveFolder->setReadOnly(true);
    bXMLFolder->setText(QStringLiteral("..."));
    bReceiveFolder->setText(QStringLiteral("..."));
    tbPIN->setEchoMode(QLineEdit::Password);
    mmLog->setReadOnly(true);
    // Past logLines lines, the oldest lines drop off.
    mmLog->setMaximumBlockCount(logLines);
    // Five text lines high, plus the frame on both sides and a small margin.
    mmLog->setFixedHeight(5 * mmLog->fontMetrics().lineSpacing() + 2 * mmLog->frameWidth() + 8);
    for (QPushButton *button : { bSign, bSend, bReceive })
        button->setAutoDefault(false);
    tbXMLRecShow->setText(QStringLiteral("..."));
    tbXMLRecShow->setToolTip(QStringLiteral("Sent and received files"));
    redCusres->setReadOnly(true);
    redCusres->setFont(QFont(QStringLiteral("Tahoma"), 10));
    PGS->setTextVisible(false);
    PGS->setValue(0);
    // The filter turns a double-click on the bar into the period prompt.
    PGS->installEventFilter(this);
    DBG->setSourceModel(&m_answers);
    DBG->setFieldDelegate(
        QStringLiteral("idstatus"), new StatusColorDelegate(StatusColorDelegate::statusBackground, this));
    stUserLogin->setText(m_inputs.userLogin);
    stBox->setText(m_inputs.BOX);

    auto *parties = new QGroupBox;
    auto *partyLayout = new QHBoxLayout(parties);
    // One checkbox per receiving party, named by its position; receiverIndex reads them by that
    // same position.
    for (const QString &name : ReceivingPartyNames()) {
        auto *party = new QCheckBox(name);
        party->setObjectName(QStringLiteral("chgSubJM%1").arg(chgSubJM.size()));
        chgSubJM.append(party);
        partyLayout->addWidget(party);
    }
    // The first party starts ticked, so a send names a receiver unless every party is unticked.
    chgSubJM.first()->setChecked(true);

    auto folderRow = [](const QString &caption, QLineEdit *field, QToolButton *button) {
        auto *row = new QHBoxLayout;
        row->addWidget(new QLabel(caption));
        row->addWidget(field, 1);
        row->addWidget(button);
        return row;
    };
    auto *signSide = new QVBoxLayout;
    signSide->addLayout(folderRow(QStringLiteral("XML's Folder"), tbXMLFolder, bXMLFolder));
    signSide->addWidget(shlXML, 1);
    auto *signer = new QGridLayout;
    signer->addWidget(new QLabel(QStringLiteral("USER")), 0, 0);
    signer->addWidget(tbUSER, 0, 1);
    signer->addWidget(new QLabel(QStringLiteral("PIN")), 1, 0);
    signer->addWidget(tbPIN, 1, 1);
    signer->addWidget(bSign, 0, 2, 2, 1);
    signSide->addLayout(signer);

    auto *sendSide = new QVBoxLayout;
    sendSide->addWidget(shlSign, 1);
    auto *sendButtons = new QHBoxLayout;
    sendButtons->addWidget(bSend);
    sendButtons->addWidget(bReceive);
    sendSide->addLayout(sendButtons);
    sendSide->addWidget(parties);

    auto *lists = new QHBoxLayout;
    lists->addLayout(signSide, 1);
    lists->addLayout(sendSide, 1);

    auto *gridTitle = new QHBoxLayout;
    // Doubled ampersands become one, so the label reads "Send & Receive Status".
    gridTitle->addWidget(
        new QLabel(QStringLiteral("Send && Receive Status").replace(QStringLiteral("&&"), QStringLiteral("&"))));
    gridTitle->addWidget(tbXMLRecShow);
    gridTitle->addStretch();

    auto *answers = new QHBoxLayout;
    answers->addWidget(DBG, 3);
    answers->addWidget(redCusres, 2);

    auto *status = new QStatusBar;
    status->setSizeGripEnabled(false);
    status->addWidget(stUserLogin);
    status->addWidget(stBox);
    // A failure names the server and the reason: the whole text shows, over two lines where it must.
    stMail->setWordWrap(true);
    stMail->setMinimumHeight(2 * stMail->fontMetrics().lineSpacing());
    stMail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    status->addWidget(stMail, 1);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(lists, 3);
    layout->addLayout(gridTitle);
    layout->addLayout(answers, 2);
    layout->addWidget(mmLog);
    layout->addWidget(PGS);
    layout->addLayout(folderRow(QStringLiteral("Receive's Folder"), tbReceiveFolder, bReceiveFolder));
    layout->addWidget(status);
    // The window has a fixed size of 900 by 680.
    setFixedSize(900, 680);

    connect(bXMLFolder, &QToolButton::clicked, this, [this] { browseFolder(tbXMLFolder); });
    connect(bReceiveFolder, &QToolButton::clicked, this, [this] { browseFolder(tbReceiveFolder); });
    connect(bSign, &QPushButton::clicked, this, &TfrmSign::bSignClick);
    connect(bSend, &QPushButton::clicked, this, &TfrmSign::bSendClick);
    connect(bReceive, &QPushButton::clicked, this, &TfrmSign::bReceiveClick);
    connect(tbXMLRecShow, &QToolButton::clicked, this,
        [this] { m_inputs.finds.FindXMLRec(nullptr, QStringLiteral("idrefno"), QString()); });

    // The file being signed loses its tick and is the only one highlighted; the bar shows its
    // index out of the count, and the status line names it.
    connect(m_signRunner, &SignRunner::fileStarted, this, [this](const QString &path, int index, int count) {
        shlXML->setTicked(path, false);
        shlXML->highlightOnly(path);
        PGS->setMaximum(count);
        PGS->setValue(index);
        const QString status = QFileInfo(path).fileName() + QStringLiteral(" : Signing....");
        stMail->setText(status);
        log(status);
    });
    connect(m_signRunner, &SignRunner::finished, this, &TfrmSign::signFinished);
    connect(m_exchangeRunner, &ExchangeRunner::status, this, [this](const QString &text) {
        stMail->setText(text);
        log(text);
    });
    // A total of 0 still gives a maximum of 1, and done is capped at that maximum.
    connect(m_exchangeRunner, &ExchangeRunner::progress, this, [this](int done, int total) {
        PGS->setMaximum(std::max(total, 1));
        PGS->setValue(std::min(done, PGS->maximum()));
    });
    // The file being sent loses its tick and is the only one highlighted.
    connect(m_exchangeRunner, &ExchangeRunner::fileStarted, this, [this](const QString &path) {
        shlSign->setTicked(path, false);
        shlSign->highlightOnly(path);
    });
    connect(m_exchangeRunner, &ExchangeRunner::finished, this, &TfrmSign::exchangeFinished);
    // An answer of the grid read again, as it was shown when it arrived.
    connect(DBG, &DataGrid::rowDoubleClicked, this,
        [this](int row) { RunShowingErrors(this, [&] { ShowCusres(AnswerOfGridRow(m_answers, row), true); }); });
    // Each 100 ms tick is one step of the bar toward the next check, so pgsTime counts tenths of a
    // second.
    TimerPGS->setInterval(100);
    connect(TimerPGS, &QTimer::timeout, this, &TfrmSign::timerTick);
    m_blink->setInterval(400);
    // Every 400 ms the status swaps between the wait text and empty, so it blinks while a check
    // runs; exchangeFinished stops it.
    connect(m_blink, &QTimer::timeout, this,
        [this] { stMail->setText(stMail->text().isEmpty() ? waitText() : QString()); });
}

TfrmSign::~TfrmSign() = default;

bool TfrmSign::isBusy() const
{
    // Busy while either runner works; the buttons, the timer and closing all depend on this.
    return m_signRunner->isRunning() || m_exchangeRunner->isRunning();
}

int TfrmSign::receiverIndex() const
{
    // Scans from the last party back, so when several are ticked the last one wins; none ticked
    // gives -1.
    for (qsizetype i = chgSubJM.size() - 1; i >= 0; --i)
        if (chgSubJM.at(i)->isChecked())
            return int(i);
    return -1;
}

void TfrmSign::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Settings load on the first show only; later shows keep what the fields hold.
    if (m_opened)
        return;
    m_opened = true;
    // A load failure is shown, then the dialog rejects itself through a queued call that runs
    // after the show event has returned.
    if (!RunShowingErrors(this, [this] { loadSettings(); }))
        QMetaObject::invokeMethod(
            this, [this] { reject(); }, Qt::QueuedConnection);
}

void TfrmSign::loadSettings()
{
    m_settings = ExchangeSettings::stored(m_inputs.IniFile, m_inputs.dmd.pathSettingsFile());
    // The period of the receive-folder check; the check itself comes with the answer processing.
    PGS->setMaximum(std::max(m_settings.pgsTime, 1));
    tbXMLFolder->setText(QDir::toNativeSeparators(m_settings.xmlFolder));
    tbReceiveFolder->setText(QDir::toNativeSeparators(m_settings.receiveFolder));
    shlXML->setFolder(m_settings.xmlFolder);
    // Both lists show the same folder and are told apart by their patterns, *.xml and *.sign.
    shlSign->setFolder(m_settings.xmlFolder);
    const SignSettings sign = SignSettings::stored(m_inputs.IniFile, m_inputs.dmd.pathSettingsFile());
    m_signerProgram = sign.program;
    tbUSER->setText(sign.user);
    tbPIN->setText(sign.pin);
    // Set before the answer grid loads, so a failure there still lets done store the folders and
    // sign settings.
    m_loaded = true;
    SetGridColumns(DBG, AnswerGridColumns());
    LoadCusres();
    // The timer starts only after a load that got this far, so no check runs before the settings
    // are read.
    TimerPGS->start();
}

void TfrmSign::LoadCusres()
{
    LoadAnswerGrid(m_answers, m_inputs.dmd.UniCNT_CMAN.database(), m_inputs.BOX);
    // Selects the grid's first row as displayed, mapped back to its model row; an empty grid
    // selects no row.
    DBG->setCurrentRow(m_answers.rowCount() > 0 ? DBG->sourceRowAt(0) : -1);
}

void TfrmSign::ShowCusres(const TCusresMSG &answer, bool highlight)
{
    const AnswerText text = DescribeAnswer(answer);
    redCusres->setPlainText(text.text());
    // Without highlight, or with no title color, only the plain text shows.
    if (!highlight || !text.titleColor)
        return;
    QTextCursor title(redCusres->document());
    // The cursor starts at the beginning of the document and extends to the end of the first
    // block, selecting the title line, which becomes 16 point in the title color.
    title.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    QTextCharFormat look;
    look.setFontPointSize(16);
    look.setForeground(QColor::fromRgb(*text.titleColor));
    title.mergeCharFormat(look);
}

bool TfrmSign::eventFilter(QObject *watched, QEvent *event)
{
    // Consumed, so the bar itself never sees the double-click.
    if (watched == PGS && event->type() == QEvent::MouseButtonDblClick) {
        changePeriod();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmSign::changePeriod()
{
    bool answered = false;
    // The prompt offers 5, and cancelling also counts as 5 seconds.
    QString seconds = QInputDialog::getText(
        this, QStringLiteral("ตั้งเวลา"), QStringLiteral("วินาที"), QLineEdit::Normal, QStringLiteral("5"), &answered);
    if (!answered)
        seconds = QStringLiteral("5");
    // Seconds as a whole number become ticks of 100 ms; an empty answer gives 0.
    bool number = false;
    // Appending '0' multiplies whole seconds by ten: "5" gives "50", so 50 ticks of 100 ms; ""
    // gives 0; "1.5" gives "1.50", which is not a whole number, so nothing changes.
    const int ticks = (seconds + u'0').toInt(&number);
    if (!number)
        return;
    m_settings.pgsTime = ticks;
    PGS->setValue(0);
    // The count restarts; a period of 0 still gives the bar a maximum of 1, and timerTick then
    // starts a check on every idle tick.
    PGS->setMaximum(std::max(ticks, 1));
    // The period is stored under Sign/PGSTime; if the write fails, the error is shown and the new
    // period still applies while the window stays open.
    RunShowingErrors(
        this, [&] { Ini_Save_Value(m_inputs.IniFile, QStringLiteral("Sign"), QStringLiteral("PGSTime"), ticks); });
}

void TfrmSign::browseFolder(QLineEdit *field)
{
    const QString chosen
        = QFileDialog::getExistingDirectory(this, QString(), QDir::fromNativeSeparators(field->text()));
    // A cancelled dialog returns an empty path and leaves the field as it was.
    if (chosen.isEmpty())
        return;
    field->setText(QDir::toNativeSeparators(chosen));
    // Only the XML folder moves the two lists; the receive folder is read from its field when a
    // receive or check starts.
    if (field == tbXMLFolder) {
        shlXML->setFolder(chosen);
        shlSign->setFolder(chosen);
    }
}

void TfrmSign::keyPressEvent(QKeyEvent *event)
{
    // Shift+F3 lists the signed files again, since that list, unlike the XML list, is not watched.
    if (event->key() == Qt::Key_F3 && event->modifiers() == Qt::ShiftModifier) {
        shlSign->refresh();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmSign::setBusy(bool busy, bool waitCursor)
{
    bSign->setEnabled(!busy);
    bSend->setEnabled(!busy);
    bReceive->setEnabled(!busy);
    // The override cursor is a stack, so a busy call with the wait cursor must be matched by a
    // not-busy call with it; processing runs pass false at both ends.
    if (!waitCursor)
        return;
    if (busy)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TfrmSign::bSignClick()
{
    if (isBusy())
        return;
    // A missing signer program is asked for once. A cancelled choice keeps the old path, and if
    // that is still not a file the user is warned and nothing is signed.
    if (m_signerProgram.isEmpty() || !QFileInfo(m_signerProgram).isFile()) {
        const QString chosen = QFileDialog::getOpenFileName(this, signerPickerTitle(),
            QFileInfo(m_signerProgram).path(), QStringLiteral("All Support (*.cmd *.exe *.CMD *.EXE)"));
        if (!chosen.isEmpty())
            m_signerProgram = chosen.trimmed();
        if (m_signerProgram.isEmpty() || !QFileInfo(m_signerProgram).isFile()) {
            PlainMessageBox box(QMessageBox::Warning, windowTitle(), noSignerText(), QMessageBox::Ok, this);
            box.setObjectName(QStringLiteral("noSigner"));
            box.exec();
            return;
        }
    }
    // With no rows picked, no run starts.
    const QStringList files = PickRows(shlXML->rows());
    if (files.isEmpty())
        return;
    // The stored settings with what the window shows in place of the stored ones.
    SignSettings settings;
    // Reading the stored settings again keeps the values the window does not show; a failed read
    // stops before the window turns busy.
    if (!RunShowingErrors(
            this, [&] { settings = SignSettings::stored(m_inputs.IniFile, m_inputs.dmd.pathSettingsFile()); }))
        return;
    settings.program = m_signerProgram;
    settings.user = tbUSER->text();
    settings.pin = tbPIN->text();
    setBusy(true);
    stMail->clear();
    // If the runner does not start, the window becomes usable again at once.
    if (!m_signRunner->start(settings, files))
        setBusy(false);
}

void TfrmSign::signFinished()
{
    setBusy(false);
    // Clears the highlight and lists both folders again, so signed output shows in the second
    // list.
    shlXML->highlightOnly(QString());
    shlXML->refresh();
    shlSign->refresh();
    PGS->setValue(0);
    QStringList problems;
    int signedCount = 0;
    int notSigned = 0;
    // Each outcome logs one line; each failure also adds its message and one indented line per
    // element problem to the warning's details.
    for (const SignOutcome &outcome : m_signRunner->outcomes()) {
        log(outcome.signedOk ? QFileInfo(outcome.signedPath).fileName() + QStringLiteral(" : signed")
                             : outcome.message);
        if (outcome.signedOk)
            ++signedCount;
        else {
            ++notSigned;
            problems << outcome.message;
            for (const DocumentProblem &problem : outcome.problems)
                problems << QStringLiteral("    %1: %2").arg(problem.element, problem.reason);
        }
    }
    // For example "3 of 5 signed", counted over every outcome of the run.
    stMail->setText(QStringLiteral("%1 of %2 signed").arg(signedCount).arg(m_signRunner->outcomes().size()));
    if (notSigned > 0) {
        PlainMessageBox box(QMessageBox::Warning, windowTitle(),
            QStringLiteral("%1 file(s) not signed.").arg(notSigned), QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("signProblems"));
        box.setDetailedText(problems.join(QLatin1Char('\n')));
        box.exec();
    }
    // Emitted only after any warning box has been closed.
    emit runFinished();
}

void TfrmSign::bSendClick()
{
    if (isBusy())
        return;
    const QStringList files = PickRows(shlSign->rows());
    // Every picked row loses its tick; the one under work is highlighted as reports come.
    for (const QString &path : files)
        shlSign->setTicked(path, false);
    ExchangeJob job;
    if (!RunShowingErrors(this, [&] { job = m_inputs.dmd.exchangeJob(m_inputs.userLogin, m_inputs.BOX); }))
        return;
    // The last ticked party, or -1 when none is ticked.
    job.receiverIndex = receiverIndex();
    // Set before the start so the runner's status lines are logged under "Send"; a failed start
    // resets it.
    m_run = Run::Send;
    setBusy(true);
    if (!m_exchangeRunner->startSend(job, files)) {
        m_run = Run::None;
        setBusy(false);
    }
}

void TfrmSign::bReceiveClick()
{
    if (isBusy())
        return;
    QString folder;
    // The field's folder is passed through PrepareReceiveFolder with the program folder, and the
    // result is written back to the field.
    if (!RunShowingErrors(this, [&] {
            folder = PrepareReceiveFolder(
                QDir::fromNativeSeparators(tbReceiveFolder->text()), m_inputs.dmd.programFolder());
        }))
        return;
    tbReceiveFolder->setText(QDir::toNativeSeparators(folder));
    ExchangeJob job;
    if (!RunShowingErrors(this, [&] { job = m_inputs.dmd.exchangeJob(m_inputs.userLogin, m_inputs.BOX); }))
        return;
    job.receiveFolder = folder;
    // Whether mail is checked comes from the loaded settings.
    job.notCheckMail = m_settings.notCheckMail;
    m_run = Run::Receive;
    setBusy(true);
    if (!m_exchangeRunner->startReceive(job)) {
        m_run = Run::None;
        setBusy(false);
    }
}

void TfrmSign::exchangeFinished()
{
    // Reads and clears m_run first, so a processing run started at the end of this method can set
    // it again.
    const Run finished = std::exchange(m_run, Run::None);
    // A processing run pushed no wait cursor, so none is popped for it.
    setBusy(false, finished != Run::Processing);
    shlSign->highlightOnly(QString());
    shlSign->refresh();
    PGS->setValue(0);
    QString failure;
    // A CoreError kept by the runner supplies the failure text; an empty text means the run
    // succeeded.
    if (const std::exception_ptr error = m_exchangeRunner->lastError()) {
        try {
            std::rethrow_exception(error);
        } catch (const CoreError &problem) {
            failure = problem.message();
        }
    }
    if (finished == Run::Processing) {
        m_blink->stop();
        // Replaces the blinking wait text with the failure or, failing none, with the text the
        // receive left aside.
        stMail->setText(failure.isEmpty() ? m_keptAside : failure);
        m_keptAside.clear();
        processingFinished();
    } else if (!failure.isEmpty()) {
        stMail->setText(failure);
    }
    if (!failure.isEmpty())
        appendLog(runName(finished), failure);
    // Per-file send results are reported only when the run as a whole did not fail.
    if (finished == Run::Send && failure.isEmpty())
        showSent();
    // A web API error of a receive is logged even when the receive otherwise succeeded.
    if (finished == Run::Receive && !m_exchangeRunner->received().webApiError.isEmpty())
        appendLog(runName(finished), QStringLiteral("web API: ") + m_exchangeRunner->received().webApiError);
    // Answers that came by mail are applied at once.
    if (finished == Run::Receive && failure.isEmpty()) {
        m_webApiMode = m_exchangeRunner->received().webApiMode;
        // Kept so that it can be shown again when the processing run this receive starts has
        // finished.
        m_keptAside = m_exchangeRunner->received().keptAsideText();
        if (!m_keptAside.isEmpty())
            stMail->setText(m_keptAside);
    }
    // runFinished comes now unless a successful receive brought answers and a processing run
    // started; in that case it comes when that run finishes and this method runs again with
    // Processing.
    if (finished != Run::Receive || !failure.isEmpty() || !m_exchangeRunner->received().answersArrived
        || !startProcessing()) {
        m_keptAside.clear();
        emit runFinished();
    }
}

void TfrmSign::timerTick()
{
    // Ticks pause during any run and before the settings load, and the bar keeps its value
    // meanwhile.
    if (isBusy() || !m_loaded)
        return;
    PGS->setValue(std::min(PGS->value() + 1, PGS->maximum()));
    // The bar counts up to pgsTime ticks, so 50 gives a check every 5 s; a period of 0 or less
    // starts one on every idle tick.
    if (PGS->value() < PGS->maximum() && m_settings.pgsTime > 0)
        return;
    // The count restarts before the check, whether or not a check starts.
    PGS->setValue(0);
    startProcessing();
}

bool TfrmSign::startProcessing()
{
    // The timer starts this every few seconds: a failure goes to the status
    // pane, never into a message box that the next tick would stack.
    ExchangeJob job;
    try {
        job.receiveFolder
            = PrepareReceiveFolder(QDir::fromNativeSeparators(tbReceiveFolder->text()), m_inputs.dmd.programFolder());
        // An empty receive folder needs no run, so no job is read and no message appears.
        if (QDir(job.receiveFolder).entryList({ QStringLiteral("*.xml") }, QDir::Files).isEmpty())
            return false; // nothing waiting
        // exchangeJob returns a fresh job, so the prepared folder is set aside and put back.
        const QString folder = job.receiveFolder;
        job = m_inputs.dmd.exchangeJob(m_inputs.userLogin, m_inputs.BOX);
        job.receiveFolder = folder;
        // The mode comes from the last receive that succeeded.
        job.webApiMode = m_webApiMode;
    } catch (const CoreError &error) {
        stMail->setText(error.message());
        return false;
    }
    tbReceiveFolder->setText(QDir::toNativeSeparators(job.receiveFolder));
    m_run = Run::Processing;
    // No wait cursor is pushed, so periodic checks leave the cursor alone.
    setBusy(true, false);
    stMail->setText(waitText());
    m_blink->start();
    // A check that does not start undoes the run marker, the blinking and the busy state.
    if (!m_exchangeRunner->startProcessing(job)) {
        m_run = Run::None;
        m_blink->stop();
        setBusy(false, false);
        return false;
    }
    return true;
}

void TfrmSign::processingFinished()
{
    bool dealtWith = false;
    const AppliedAnswer *last = nullptr;
    const QString check = runName(Run::Processing);
    // Over all processed files, dealtWith becomes true if any file was dealt with, and last ends
    // on the last answer that found its manifest.
    for (const AnswerFileOutcome &file : m_exchangeRunner->processed()) {
        dealtWith = dealtWith || file.dealtWith;
        for (const AppliedAnswer &answer : file.answers)
            if (answer.manifestFound)
                last = &answer;
        for (const QString &line : AnswerFileLines(file))
            appendLog(check, line);
    }
    // Only that last matched answer is shown, with its title highlighted.
    if (last)
        ShowCusres(last->record, true);
    // The grid reloads only when some file was dealt with.
    if (dealtWith)
        RunShowingErrors(this, [this] { LoadCusres(); });
}

QString TfrmSign::runName(Run run)
{
    switch (run) {
    case Run::Send:
        return QStringLiteral("Send");
    case Run::Receive:
        return QStringLiteral("Receive");
    case Run::Processing:
        return QStringLiteral("Check");
    case Run::None:
        break;
    }
    // None falls through to "Sign", since signing is the run that logs while m_run is None.
    return QStringLiteral("Sign");
}

void TfrmSign::log(const QString &text)
{
    appendLog(runName(m_run), text);
}

void TfrmSign::appendLog(const QString &running, const QString &text)
{
    // A status cleared (as by every quiet periodic check) is no step.
    if (text.trimmed().isEmpty())
        return;
    // Each line holds the time, the run name and the text with whitespace and line breaks
    // collapsed into single spaces, such as "12:00:01  Receive  done".
    mmLog->appendPlainText(QStringLiteral("%1  %2  %3")
                               .arg(Clock::now().toString(QStringLiteral("HH:mm:ss")), running, text.simplified()));
}

void TfrmSign::showSent()
{
    QStringList notSent;
    // Each file logs one line with its route; only web API refusals are also gathered for the box,
    // with any detail on a second line.
    for (const SentFile &file : m_exchangeRunner->sent()) {
        const QString name = QFileInfo(file.path).fileName();
        const QString send = QStringLiteral("Send");
        if (file.sent) {
            appendLog(send, QStringLiteral("%1 by %2 : sent").arg(name, file.route));
            continue;
        }
        appendLog(send, QStringLiteral("%1 by %2 : not sent: %3").arg(name, file.route, file.reason()));
        // What the web API service refuses is shown as it said it; mail failures stay in the status and the log.
        if (file.route == SentFile::webApiRoute())
            notSent << file.message + (file.detail.isEmpty() ? QString() : u'\n' + file.detail);
    }
    if (notSent.isEmpty())
        return;
    // A single refusal becomes the box text itself; several give a count, with each refusal in the
    // details and blank lines between them.
    PlainMessageBox box(QMessageBox::Critical, windowTitle(),
        notSent.size() == 1 ? notSent.first() : QStringLiteral("%1 file(s) not sent.").arg(notSent.size()),
        QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("sendProblems"));
    if (notSent.size() > 1)
        box.setDetailedText(notSent.join(QStringLiteral("\n\n")));
    box.exec();
}

QString TfrmSign::signerPickerTitle()
{
    return QStringLiteral("Choose the signer program that signs the documents (*.cmd or *.exe)");
}

QString TfrmSign::noSignerText()
{
    return QStringLiteral("No signer program is set up, so nothing was signed: choose the signer program (*.cmd or "
                          "*.exe) when Sign asks for it.");
}

QString TfrmSign::waitText()
{
    return QStringLiteral("Wait for check cusres");
}

void TfrmSign::done(int result)
{
    // While a run is in progress the dialog does not close, whatever the result.
    if (isBusy())
        return;
    // Fields that were never filled must not overwrite the settings.
    if (m_loaded)
        RunShowingErrors(this, [this] {
            // Folders are stored as the fields show them, converted back from native separators.
            ExchangeSettings::storeFolders(m_inputs.IniFile, QDir::fromNativeSeparators(tbXMLFolder->text()),
                QDir::fromNativeSeparators(tbReceiveFolder->text()));
            // The stored sign settings are read again and only program, user and PIN replaced, so
            // other stored values survive.
            SignSettings sign = SignSettings::stored(m_inputs.IniFile, m_inputs.dmd.pathSettingsFile());
            sign.program = m_signerProgram;
            sign.user = tbUSER->text();
            sign.pin = tbPIN->text();
            sign.store(m_inputs.IniFile);
        });
    // A failed store is shown and the dialog still closes.
    QDialog::done(result);
}
