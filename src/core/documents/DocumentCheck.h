#pragma once

#include <QList>
#include <QString>

// One thing wrong with a document file.
struct DocumentProblem
{
    QString file; // the path as given
    QString element; // e.g. "CustomsCarManifest/GoodsShipment[2]/ShipperInfo/Name"; empty for the file as a whole
    QString reason;

    bool operator==(const DocumentProblem &) const = default;
};

// Checks a customs document file as TfrmCarXml writes it, before it is signed:
// - a regular file of at most maxBytes, valid UTF-8, well-formed XML;
// - a manifest (CustomsCarManifest in the namespace
//   "http://<host>/schema/CustomsCarManifest_9_00") or a cancellation
//   (CustomsCancelManifest without namespace), named "CMAN_" or "CANMAN_" +
//   its ReferenceNumber + ".xml";
// - every element the writer always writes present and, unless the editors
//   leave its field optional (a party's branch, the notify party's address,
//   postcode and country, the driver's name, the unit of a net weight or
//   quantity of zero), not blank; no element the writer does not write, none
//   out of the writer's order or twice; an element the writer writes only
//   with a value does not hold "N/A";
// - what the editors ask beyond single fields: the seal number of car type
//   1200, the province of a car of country TH, the arrival date of
//   processing indicator 23 and the departure date of 22, the bonded
//   warehouse of a tax incentives ID, a dangerous-goods line for cargo type 2
//   and the transhipment applicant for cargo movements 3, 7 and L;
// - codes (letters and digits), dates (yyyy-mm-dd), numbers (as the number
//   rule of the generation passes them, in the workstation's format), item
//   numbers (four digits), package amounts (digits) and last-entry marks
//   (Y or N) in the writer's forms;
// - items in the order of their numbers, each number once, and the last-entry
//   mark Y on the last item, on the last container line and on the last
//   dangerous-goods line of an item, N on the others.
// Reading stops at the first fault of the file, its XML or its root; the
// elements are then checked all through.
// A file named "CMAN_" or "CANMAN_" + reference number + ".json" is checked as
// the JSON envelope the generation writes beside a document: an object of the
// text members fromId, toId, action, refNo and fileName, none empty, the
// action (CMAN or CANMAN), the reference number and the signed document's name
// (the XML document's + ".sign") those of its file name.
class DocumentCheck
{
public:
    // Far above any manifest of one vehicle: 9 999 items of some 6 KB each.
    static constexpr qint64 defaultMaxBytes = 64 * 1024 * 1024;

    explicit DocumentCheck(qint64 maxBytes = defaultMaxBytes);

    // The problems of the file in document order; empty when it is sound.
    // Never throws for the file's content or a file that cannot be read: that
    // is a problem too.
    QList<DocumentProblem> check(const QString &path) const;

private:
    qint64 m_maxBytes;
};
