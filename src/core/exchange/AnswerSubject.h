#pragma once

#include <QString>

enum class AnswerKind { None, Receipt, Error, Acknowledgement };

struct AnswerSubject
{
    AnswerKind kind = AnswerKind::None;
    QString referenceNo; // empty for kind None
};

// Classifies the subject of a received mail. The subject is trimmed; when it
// has "=3A" but no ":", "=3A" becomes ":" and "=5F" becomes "_". The kind is
// the first that holds of: "XML_DATA:" or "CUSRES:" (receipt); "ERR_RESP:",
// "ERRRESP_ACTION:" or "ERRRESP:" (error); "ACK:" (acknowledgement).
// The reference number:
//   other hosts:                  after the first ":", after the next ":", its first 13 characters
//   renaming host, no "XML_DATA:": after the first "_", after the first "~", up to the next "~"
//   renaming host with it:        after the first ":", after the first "_", up to the first "."
// (on the renaming host each step and the number are trimmed; a missing
// separator takes the text whole).
AnswerSubject ClassifySubject(const QString &subject, bool renamingHost);
