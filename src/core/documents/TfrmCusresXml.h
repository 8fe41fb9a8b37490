#pragma once

#include "documents/TCusresMSG.h"

#include <QList>
#include <QString>

// Reads one customs response file into one record per DocumentControl
// element, in document order.
//
// Element names are compared without regard to ASCII case; a namespace prefix
// is part of the name. A missing element leaves its field empty. A value is
// the element's own text (its character data and CDATA sections), not the
// text of elements inside it. An answer element that is not a direct child of
// DocumentDetail still decides the kind of answer, but its values stay empty.
// A file without DocumentControl gives an empty list. Time and memory grow
// with the file's size only, however deep its elements nest.
//
// The text is decoded from the file's encoding: a byte-order mark, else the
// encoding named in the XML declaration, else UTF-8. Throws FileError naming
// the file when it is missing, is not a regular file (a folder, a FIFO, a
// device: refused without opening it), is larger than maxBytes, cannot be
// read, is not well-formed XML (an empty file included), declares an encoding
// this Qt build cannot decode, holds bytes that are not valid in its encoding,
// or holds a character that XML 1.0 does not allow, written out or as a
// character reference (&#0;, &#xFFFE;, a surrogate). MSGCusres is left
// unchanged then.
class TfrmCusresXml
{
public:
    // Far above any real answer.
    static constexpr qint64 defaultMaxBytes = 8 * 1024 * 1024;

    // The limit set as AnswerMaxBytes in section XML of the settings file,
    // defaultMaxBytes when it is not set. Throws InputError when the value is
    // not a positive whole number.
    static qint64 maxBytesSetting(const QString &iniPath);

    void GetMessage2(const QString &XmlFileName, qint64 maxBytes = defaultMaxBytes);

    QList<TCusresMSG> MSGCusres;
};
