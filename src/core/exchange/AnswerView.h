#pragma once

#include "db/ColumnLayout.h"
#include "db/ResultTable.h"
#include "documents/TCusresMSG.h"
#include "exchange/AnswerProcessing.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>

// An answer in words, as the signing window shows it.
struct AnswerText
{
    QString title; // "ManifestAccept : " + reference number, ...; empty for another message type
    QStringList lines; // the lines after the title: "ErrorCode : ..." for a reject, then the five values
    std::optional<quint32> titleColor; // 0xRRGGBB of a highlighted title: the grid's "A" or "E" colour

    // Title and lines joined by "\r\n".
    QString text() const;
};

AnswerText DescribeAnswer(const TCusresMSG &answer);

// The status grid's columns.
QList<GridColumnSpec> AnswerGridColumns();
// The answers of a mailbox (reference numbers that begin with its id), the
// latest first. Throws DatabaseError.
void LoadAnswerGrid(ResultTable &table, const QSqlDatabase &db, const QString &box);
// What one checked answer file did, a line per answer ("CUSRES_1.xml: CMAA
// for REF : status A", or "... : no manifest here, nothing written"), a line
// for an error document or a file that cannot be read.
QStringList AnswerFileLines(const AnswerFileOutcome &file);

// The answer of a row of that grid, as far as the record keeps it (no item
// number, no registration id).
TCusresMSG AnswerOfGridRow(const ResultTable &table, int row);
