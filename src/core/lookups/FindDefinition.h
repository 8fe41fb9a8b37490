#pragma once

#include "db/ColumnLayout.h"

#include <QList>
#include <QString>
#include <QVariantMap>

// The tables a find lists. The search twins use the same entries (RFICC,
// REFPRV, RFUNT, REFPKG, RFARS, REFIPC).
enum class FindKind {
    RFICC,
    REFPRV,
    RFUNT,
    REFPKG,
    RFCUC,
    RFARS,
    REFIPC,
    REFCTC,
    REFCAR,
    Shipper,
    Consignee,
    Notify,
    TA,
    Freight,
    CAR,
    Driver,
    XMLRec,
};

struct FindSpec
{
    QString section; // connection: "REF" or "CMAN"
    QString statement; // may hold parameters, see findParameters()
    QString title; // the find dialog's title
    QList<GridColumnSpec> columns; // the find grid's columns
};

const FindSpec &findSpec(FindKind kind);

// Every kind, in declaration order.
const QList<FindKind> &allFindKinds();

// Values for the statement's parameters: for XMLRec the dates 14 days before
// today and today (Clock::now()), written as iddatestamp stores them; empty
// for the others.
QVariantMap findParameters(FindKind kind);
