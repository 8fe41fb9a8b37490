#pragma once

#include "documents/ManifestDocumentValues.h"

#include <QString>
#include <memory>

// Writer of the customs documents: the car manifest CustomsCarManifest
// (schema 9_00) and its cancellation CustomsCancelManifest.
//
// A manifest is fed in this order: for each item its container and
// dangerous-goods lines, then the item itself; the document control at any
// point; then the assembly saves the file. The parts wait in memory, owned by
// this instance, so writers are independent of each other; with streamTo the
// items go to the file as they come.
//
// Values are written exactly as passed, UTF-8; optional elements are decided
// by ValueIsNotEmpty. The file has a UTF-8 declaration, one element per line
// indented by one tab per level, LF line ends; an empty element is written as
// <Name></Name>. Control characters other than tab, CR and LF cannot stand in
// XML 1.0 and are left out.
class TfrmCarXml
{
public:
    // namespaceHost: the schema host of the manifest's namespace (Site/NamespaceHost of cman.ini).
    explicit TfrmCarXml(const QString &namespaceHost = defaultNamespaceHost());
    ~TfrmCarXml();
    TfrmCarXml(const TfrmCarXml &) = delete;
    TfrmCarXml &operator=(const TfrmCarXml &) = delete;

    static QString defaultNamespaceHost();
    // "http://" + host + "/schema/CustomsCarManifest_9_00"
    QString namespaceUri() const;

    // Adds a line to the current item.
    void GenCMANContainerDetail(const ContainerValues &values);
    void GenCMANDangerousGoodsDetail(const DangerousGoodsValues &values);
    // Closes the current item: its GoodsShipment takes the lines added since
    // the previous item, dangerous goods before containers. A freight value
    // that does not read as a decimal number throws InputError and adds nothing.
    void GenCMANGoodsShipment(const GoodsShipmentValues &values);
    // Sets the document control, replacing an earlier one.
    void GenCMANDocumentControl(const DocumentControlValues &values);
    // Saves the manifest as vFileName (full path), replacing a file of that
    // name; the file is written beside the target and renamed into place.
    // Throws InputError when the document control or every item is missing
    // (nothing consumed), FileError when the file cannot be written. Once
    // saving starts, the document control and the items are consumed.
    void GenCMANCustomsCarManifest(const QString &vFileName);

    // Names the file of the manifest before its items come: once the document
    // control is there, each item is written out when it is closed instead of
    // waiting in memory (the file beside the target is opened with the first
    // one), and the document control can no longer be replaced (InputError).
    // A write error throws FileError from the item. GenCMANCustomsCarManifest
    // with the same name completes the file; a writer closed before leaves none.
    void streamTo(const QString &vFileName);

    // Writes the cancellation document as vFileName. Throws FileError.
    void GenCancelCMANXML(const QString &vFileName, const CancelValues &values);

    static bool ValueIsNotEmpty(const QString &v);

    // Drops everything pending: lines, items, document control.
    void ClearOnClose();

private:
    struct Parts;
    Parts &parts();
    void startDocument(Parts &p, const QString &fileName) const;

    QString m_namespaceUri;
    std::unique_ptr<Parts> d;
};
