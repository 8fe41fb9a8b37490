/*
 * Checks field texts keyed by cmanhead column and collects the failing columns; the trailer table
 * lets both trailers share one loop, and ParseEnteredDate decides whether the date a processing
 * indicator needs counts as entered.
 */
#include "manifest/HeaderCheck.h"

#include <QStringList>

namespace {

struct Trailer
{
    const char *license;
    const char *brand;
    const char *province;
    const char *country;
};

constexpr Trailer trailers[] = {
    { "idtrailerlicense", "idtrailerbrandname", "idtrailerprovince", "idtrailercountry" },
    { "idtrailerlicense2", "idtrailerbrandname2", "idtrailerprovince2", "idtrailercountry2" },
};

} // namespace

std::optional<QDate> ParseEnteredDate(const QString &text)
{
    const QStringList parts = text.trimmed().split(u'/');
    // The year must be four characters: "5/3/2024" passes, "05/03/24" does not.
    if (parts.size() != 3 || parts[2].size() != 4)
        return std::nullopt;
    bool dayOk = false, monthOk = false, yearOk = false;
    const int day = parts[0].toInt(&dayOk), month = parts[1].toInt(&monthOk), year = parts[2].toInt(&yearOk);
    if (!dayOk || !monthOk || !yearOk || parts[0].size() > 2 || parts[1].size() > 2)
        return std::nullopt;
    // Out-of-range parts give an invalid QDate, so "31/02/2024" yields nothing.
    const QDate date(year, month, day);
    return date.isValid() ? std::optional(date) : std::nullopt;
}

QStringList HeaderCheckFailures(const QVariantMap &texts)
{
    const auto at = [&](const char *column) { return texts.value(QString::fromLatin1(column)).toString(); };
    QStringList failed;

    if (at("idcartype").trimmed() == u"1200" && at("ideseal").trimmed().isEmpty())
        failed << QStringLiteral("ideseal");
    if (at("idcarcountry").trimmed().toUpper() == u"TH" && at("idcarprovince").trimmed().isEmpty())
        failed << QStringLiteral("idcarprovince");

    for (const Trailer &trailer : trailers) {
        if (at(trailer.license).isEmpty())
            continue;
        // Only the first empty column of a trailer is reported, in brand, province, country order.
        for (const char *column : { trailer.brand, trailer.province, trailer.country })
            if (at(column).isEmpty()) {
                failed << QString::fromLatin1(column);
                break;
            }
        // Reached only for a trailer with a licence; it then also returns any seal or province
        // failure found above, while with no licence on either trailer the loop falls through to
        // the dates.
        if (!failed.isEmpty())
            return failed;
    }

    const QString processind = at("idprocessind");
    if (processind == u"23-Import" && !ParseEnteredDate(at("idcararrivaldate")))
        failed << QStringLiteral("idcararrivaldate");
    else if (processind == u"22-Export" && !ParseEnteredDate(at("iddeparturedate")))
        failed << QStringLiteral("iddeparturedate");

    // Each later check runs only when nothing has failed yet, so at most one of bonded warehouse
    // and container type is reported.
    if (failed.isEmpty() && !at("idtaxinc").isEmpty() && at("idportbonded").isEmpty())
        failed << QStringLiteral("idportbonded");
    if (failed.isEmpty() && !at("idcontainerno").isEmpty() && at("idcontainertype").isEmpty())
        failed << QStringLiteral("idcontainertype");
    return failed;
}
