/*
 * Copies a mailbox's stored settings into its POP3 and SMTP account records. Both records get the
 * same tax number; the POP3 record takes the youremail address and the SMTP record the toemail
 * address.
 */
#include "exchange/MailSetting.h"

#include "exchange/EDIUserStore.h"

void GetMailSetting(const QSqlDatabase &db, const QString &aBOX, TPOP3Param &POP3Param, TSMTPParam &SMTPParam)
{
    const std::optional<EDIUserSettings> box = EDIUserStore(db).load(aBOX);
    if (!box)
        return;
    POP3Param.ServerName = box->pop3;
    POP3Param.Port = box->pop3port;
    POP3Param.UserName = box->pop3user;
    POP3Param.Password = box->pop3pwd;
    POP3Param.Mail = box->youremail;
    POP3Param.TaxNo = box->taxno;
    SMTPParam.ServerName = box->smtp;
    SMTPParam.Port = box->smtpport;
    SMTPParam.UserName = box->smtpuser;
    SMTPParam.Password = box->smtppwd;
    SMTPParam.Mail = box->toemail;
    SMTPParam.TaxNo = box->taxno;
}
