#pragma once

#include "documents/TCusresMSG.h"

#include <QList>
#include <QString>

// Reads one customs response file into one record per DocumentControl
// element, in document order.
//
// Element names are compared without regard to ASCII case; a namespace prefix
// is part of the name. A missing element leaves its field empty. An answer
// element that is not a direct child of DocumentDetail still decides the kind
// of answer, but its values stay empty. A file without DocumentControl gives
// an empty list.
//
// The text is decoded from the file's encoding: a byte-order mark, else the
// encoding named in the XML declaration, else UTF-8. Throws FileError naming
// the file when it cannot be read, is not well-formed XML (an empty file
// included), declares an encoding this Qt build cannot decode, or holds bytes
// that are not valid in its encoding. MSGCusres is left unchanged then.
class TfrmCusresXml
{
public:
    void GetMessage2(const QString &XmlFileName);

    QList<TCusresMSG> MSGCusres;
};
