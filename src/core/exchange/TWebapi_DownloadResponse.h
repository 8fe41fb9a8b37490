#pragma once

#include <QString>

// One payload downloaded from the web API service, as logged in cusres_webapi.
struct TWebapi_DownloadResponse
{
    QString faccesscode;
    QString ftimestamp;
    QString fres_code;
    QString fres_desc;
    QString fpayloadItem;
    QString ftransactionId;
    QString ftransactionId2;
    QString fdocumentType;
    QString fpayloadContent;
    QString fcontentType;
    QString fisPayloadCompress;
};
