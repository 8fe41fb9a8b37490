#include "documents/GenerationBatch.h"

#include "Clock.h"
#include "CoreError.h"
#include "DateTexts.h"
#include "db/Sql.h"
#include "db/TransactionGuard.h"
#include "documents/ManifestDocumentValues.h"
#include "documents/TfrmCarXml.h"
#include "exchange/SubjectBuilder.h"
#include "manifest/LastEntryMarks.h"
#include "settings/SiteSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSqlRecord>
#include <nlohmann/json.hpp>

namespace {

const QString refnoKey = QStringLiteral("idrefno");

QVariantMap refnoParam(const QString &refno)
{
    return { { refnoKey, refno } };
}

// Runs a select forward-only; rows are read once.
QSqlQuery selectRows(const QSqlDatabase &db, const QString &sql, const QVariantMap &params)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        throw DatabaseError(QStringLiteral("Database error: %1").arg(Sql::errorText(query)));
    Sql::bind(query, params);
    Sql::execPrepared(query);
    return query;
}

QString trimmedValue(const QSqlQuery &query, int column)
{
    return query.value(column).toString().trimmed();
}

// Lines of all items of a manifest, by item number, in the order of entry.
template <typename Values, typename Convert>
QHash<QString, QList<Values>> linesByItem(
    const QSqlDatabase &db, const QString &table, const QString &refno, Convert convert)
{
    QSqlQuery query
        = selectRows(db, QStringLiteral("select * from %1 where (idrefno = :idrefno) order by iditem, id").arg(table),
            refnoParam(refno));
    const int item = query.record().indexOf(QStringLiteral("iditem"));
    QHash<QString, QList<Values>> lines;
    while (query.next())
        lines[trimmedValue(query, item)].append(convert(query.record()));
    return lines;
}

} // namespace

struct GenerationBatch::Mailbox
{
    QString taxno;
    QString toemail;
    QString fromId;
    QString toId;
    QString namespaceHost;
};

struct GenerationBatch::Step
{
    int done = 0;
    int total = 0;
    const Progress *progress = nullptr;

    void advance()
    {
        ++done;
        if (progress && *progress)
            (*progress)(done, total);
    }
};

GenerationList GenerationListStatement(const QString &box, bool cancelMode, const QStringList &chosen)
{
    GenerationList list;
    list.sql = QStringLiteral("select * from cmanhead\nwhere (idbox = :idbox)");
    list.params.insert(QStringLiteral("idbox"), box);
    if (cancelMode)
        list.sql += QStringLiteral(" and (idstatus = 'A')");
    for (int i = 0; i < chosen.size(); ++i) {
        const QString name = QStringLiteral("chosen%1").arg(i);
        list.sql += QStringLiteral(" and (idrefno <> :%1)").arg(name);
        list.params.insert(name, chosen.at(i));
    }
    return list;
}

GenerationBatch::GenerationBatch(const QSqlDatabase &db, GenerationSettings settings)
    : m_db(db)
    , m_settings(std::move(settings))
{
}

QString GenerationBatch::folderMissingMessage()
{
    return QStringLiteral("ไม่พบโฟล์เดอร์ปลายทาง");
}

void GenerationBatch::run(const QStringList &refnos, const Progress &progress)
{
    m_files.clear();
    m_withoutItems.clear();
    if (refnos.isEmpty() || m_settings.outputFolder.isEmpty())
        return;
    if (!QFileInfo(m_settings.outputFolder).isDir())
        throw InputError(folderMissingMessage());

    const QDateTime now = Clock::now();
    m_runDate = DateTexts::storedDate(now.date());
    m_runTime = DateTexts::storedTime(now.time());

    QSqlQuery box = selectRows(m_db, QStringLiteral("select * from ediuser\nwhere idbox = :idbox"),
        { { QStringLiteral("idbox"), m_settings.box } });
    if (!box.next())
        throw InputError(
            QStringLiteral("The mailbox %1 has no row in ediuser; its tax number is needed for the documents.")
                .arg(m_settings.box));
    Mailbox mailbox;
    mailbox.taxno = box.value(QStringLiteral("taxno")).toString();
    mailbox.toemail = box.value(QStringLiteral("toemail")).toString();
    mailbox.namespaceHost = SiteSettings::read(m_settings.iniPath).namespaceHost;
    if (m_settings.writeEnvelope) {
        SubjectInput subject;
        subject.filePath = QStringLiteral("CMAN_0.xml");
        subject.recipientAddress = mailbox.toemail;
        subject.taxNo = mailbox.taxno;
        subject.receiverId = ReceiverIdentifier(
            m_settings.receiverIndex, IsCustomsTestAccount(m_settings.userLogin), m_settings.iniPath);
        subject.marks = MailHostMarks::read(m_settings.iniPath);
        const SubjectResult identifiers = BuildSubject(subject);
        mailbox.fromId = identifiers.fromId;
        mailbox.toId = identifiers.toId;
    }

    Step step;
    step.progress = &progress;
    step.total = m_settings.cancelMode ? static_cast<int>(refnos.size()) : progressTotal(refnos);
    for (const QString &refno : refnos) {
        if (m_settings.cancelMode)
            cancel(refno, mailbox, step);
        else
            generate(refno, mailbox, step);
    }
}

int GenerationBatch::progressTotal(const QStringList &refnos) const
{
    int total = 0;
    const QStringList tables { QStringLiteral("cmanhead"), QStringLiteral("cmandetail"), QStringLiteral("dgdtail"),
        QStringLiteral("ctndtail") };
    for (const QString &refno : refnos) {
        for (const QString &table : tables)
            total += Sql::scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE (idrefno = :idrefno)").arg(table),
                refnoParam(refno))
                         .toInt();
    }
    return total;
}

void GenerationBatch::generate(const QString &refno, const Mailbox &mailbox, Step &step)
{
    RenewManifestMarks(m_db, refno);

    QSqlQuery header
        = selectRows(m_db, QStringLiteral("select * from cmanhead\nwhere (idrefno = :idrefno)"), refnoParam(refno));
    if (!header.next())
        throw InputError(QStringLiteral("The manifest %1 does not exist.").arg(refno));
    const QSqlRecord headerRow = header.record();

    const auto containers = linesByItem<ContainerValues>(m_db, QStringLiteral("ctndtail"), refno, ContainerFromLine);
    const auto dangerousGoods
        = linesByItem<DangerousGoodsValues>(m_db, QStringLiteral("dgdtail"), refno, DangerousGoodsFromLine);

    QSqlQuery items = selectRows(m_db,
        QStringLiteral("select * from cmandetail\nwhere (idrefno = :idrefno)\norder by iditem"), refnoParam(refno));
    const int itemColumn = items.record().indexOf(QStringLiteral("iditem"));
    TfrmCarXml writer(mailbox.namespaceHost);
    bool anyItem = false;
    while (items.next()) {
        anyItem = true;
        const QString item = trimmedValue(items, itemColumn);
        for (const ContainerValues &line : containers.value(item)) {
            writer.GenCMANContainerDetail(line);
            step.advance();
        }
        for (const DangerousGoodsValues &line : dangerousGoods.value(item)) {
            writer.GenCMANDangerousGoodsDetail(line);
            step.advance();
        }
        writer.GenCMANGoodsShipment(GoodsShipmentFromItem(items.record()));
        step.advance();
    }
    if (!anyItem) {
        m_withoutItems.append(refno);
        step.advance();
        return;
    }
    writer.GenCMANDocumentControl(DocumentControlFromHeader(headerRow, mailbox.taxno));
    const QString xmlPath
        = QDir(m_settings.outputFolder).filePath(QStringLiteral("CMAN_") + refno.trimmed() + QStringLiteral(".xml"));
    writer.GenCMANCustomsCarManifest(xmlPath);
    const QString jsonPath = writeEnvelope(xmlPath, QStringLiteral("CMAN"), refno, mailbox);

    Sql::exec(m_db,
        QStringLiteral("update cmanhead\nset idstatus = 'W', idgdate = :idgdate, idgtime = :idgtime\n"
                       "where idrefno = :idrefno"),
        { { QStringLiteral("idgdate"), m_runDate }, { QStringLiteral("idgtime"), m_runTime }, { refnoKey, refno } });
    m_files.append({ refno, xmlPath, jsonPath });
    step.advance();
}

void GenerationBatch::cancel(const QString &refno, const Mailbox &mailbox, Step &step)
{
    QSqlQuery header
        = selectRows(m_db, QStringLiteral("select * from cmanhead\nwhere (idrefno = :idrefno)"), refnoParam(refno));
    if (!header.next())
        throw InputError(QStringLiteral("The manifest %1 does not exist.").arg(refno));
    const QString xmlPath
        = QDir(m_settings.outputFolder).filePath(QStringLiteral("CANMAN_") + refno.trimmed() + QStringLiteral(".xml"));
    TfrmCarXml writer(mailbox.namespaceHost);
    writer.GenCancelCMANXML(xmlPath, CancelFromHeader(header.record(), mailbox.taxno));
    const QString jsonPath = writeEnvelope(xmlPath, QStringLiteral("CANMAN"), refno, mailbox);

    TransactionGuard transaction(m_db);
    Sql::exec(
        m_db, QStringLiteral("update cmandetail\nset idcancelitem = 'W'\nwhere idrefno = :idrefno"), refnoParam(refno));
    Sql::exec(
        m_db, QStringLiteral("update cmanhead\nset idcancelitem = 'W'\nwhere idrefno = :idrefno"), refnoParam(refno));
    transaction.commit();
    m_files.append({ refno, xmlPath, jsonPath });
    step.advance();
}

QString GenerationBatch::writeEnvelope(
    const QString &xmlPath, const QString &action, const QString &refno, const Mailbox &mailbox) const
{
    if (!m_settings.writeEnvelope)
        return {};
    nlohmann::ordered_json envelope;
    envelope["fromId"] = mailbox.fromId.toStdString();
    envelope["toId"] = mailbox.toId.toStdString();
    envelope["action"] = action.toStdString();
    envelope["refNo"] = refno.toStdString();
    envelope["fileName"] = (QFileInfo(xmlPath).fileName() + QStringLiteral(".sign")).toStdString();

    const QFileInfo xml(xmlPath);
    const QString jsonPath = xml.dir().filePath(xml.completeBaseName() + QStringLiteral(".json"));
    QSaveFile file(jsonPath);
    const std::string text = envelope.dump(2) + '\n';
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), static_cast<qint64>(text.size())) < 0
        || !file.commit())
        throw FileError(
            QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(jsonPath), file.errorString()));
    return jsonPath;
}
