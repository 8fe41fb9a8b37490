#pragma once

#include "lookups/AutoText.h"
#include "lookups/CompletionIndex.h"
#include "lookups/FindDefinition.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <array>
#include <optional>

// Code fields with completion while typing.
enum class CompletionKind {
    RFICC, // rficc.CTYCDE
    REFPRV, // refprv.Province
    RFUNT, // rfunt.UNTCDE
    REFPKG, // refpkg.CDE
    RFCUC, // rfcuc.CUC
};

// Finds, searches, name lookups and completion over the data module's
// manifest ("CMAN") and reference ("REF") connections.
class Lookups
{
public:
    Lookups(QSqlDatabase cman, QSqlDatabase ref);

    // Makes uniQFind a fresh, navigable query on the kind's statement.
    // Throws DatabaseError when the statement fails.
    void ActUniQFind(FindKind kind, QSqlQuery &uniQFind);

    // ActUniQFind, then makes the row whose keyField equals keyValue (without
    // regard to case) current: false when there is none.
    bool search(FindKind kind, const QString &keyField, const QString &keyValue, QSqlQuery &uniQFind);

    // The name of a code, or empty when the code is not in the table.
    QString GetCTYName(const QString &CTY);
    QString GetPRVName(const QString &PRV);
    QString GetREFIPCName(const QString &IPC);
    QString GetRFARSName(const QString &ARS);
    QString GetCarDSC(const QString &CAR);

    // The kind's codes, read on first use and kept.
    const CompletionIndex &completion(CompletionKind kind);
    QString complete(CompletionKind kind, const QString &typed) { return completion(kind).complete(typed); }
    AutoTextEdit autoText(
        CompletionKind kind, const QString &fieldText, int selectionStart, int selectionLength, QChar key);

    QSqlDatabase database(FindKind kind) const;

private:
    QString nameOf(const QString &table, const QString &codeColumn, const QString &nameColumn, const QString &code);

    QSqlDatabase m_cman;
    QSqlDatabase m_ref;
    std::array<std::optional<CompletionIndex>, 5> m_completion;
};
