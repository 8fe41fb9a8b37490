#pragma once

#include "exchange/TPOP3Param.h"
#include "exchange/TSMTPParam.h"

#include <QSqlDatabase>
#include <QString>

// Fills the mail accounts of mailbox aBOX from its ediuser row. Without a
// row both records stay as they were. Throws DatabaseError.
void GetMailSetting(const QSqlDatabase &db, const QString &aBOX, TPOP3Param &POP3Param, TSMTPParam &SMTPParam);
