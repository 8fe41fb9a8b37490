#pragma once

#include <QString>

// One upload to the web API service, as logged in send_webapi.
struct TWebapi_UploadXML
{
    QString faccessCode;
    QString ftimestamp;
    QString ftransactionId;
    QString fdocumentType;
    QString fsenderPartnerId;
    QString freceiptPartnerId;
    QString freferenceNo;
    QString fdescription;
    QString fpayloadContent;
    QString fcontentType;
    QString fpayloadFileName;
    QString fisPayloadCompress;
};
