#pragma once

#include <QString>

// One answered document of a customs response file. All fields are text;
// a field the answer does not carry stays empty.
struct TCusresMSG
{
    QString messageType; // "CMAA", "CMAR", "CAMA", "CAMR"
    QString referenceNo;
    QString Timestamp; // moment of reading, "yyyy-MM-ddTHH:mm:ss"
    QString ReceivedControlNo;
    QString LocalPort;
    QString localPortType; // never filled by this format
    QString DocumentNo;
    QString aMessage;
    QString ErrorCode;
    QString RegistrationID;
    QString ItemNumber;

    bool operator==(const TCusresMSG &) const = default;
};
