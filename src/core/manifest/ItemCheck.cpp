/*
 * Checks an item and its container and dangerous-goods lines, each function returning at its first
 * failure as the control to focus and a warning, so a call reports at most one problem. Arrays of
 * field-and-text pairs let the mandatory fields be tested in their listed order.
 */
#include "manifest/ItemCheck.h"

#include <utility>

namespace {

// The one warning shared by every applicant and freight-currency failure.
const QString incomplete = QStringLiteral("กรอกข้อมูลไม่ครบ!!!");

CheckFailure missing(const char *field, bool applicantPage = false)
{
    return { QString::fromLatin1(field), incomplete, applicantPage };
}

} // namespace

std::optional<CheckFailure> CheckItem(const ItemCheckInput &item)
{
    if (!item.containerListOpen)
        return CheckFailure { QStringLiteral("tbContainerNo"), QStringLiteral("Container Details ต้องบันทึกค่า") };
    if (item.cargoType.startsWith(u'2') && item.dangerousGoodsLines == 0)
        return CheckFailure { QStringLiteral("tbIMOClass"), QStringLiteral("Dangerous Goods ต้องบันทึกค่า") };

    // Only the movement text's first character counts: one beginning with 3, 7 or L needs the
    // applicant's tax number.
    const bool movesOn = item.cargoMovement.startsWith(u'3') || item.cargoMovement.startsWith(u'7')
        || item.cargoMovement.startsWith(u'L');
    if (movesOn && item.applicantTax.isEmpty())
        return missing("tbTATax", true);
    // An applicant with a tax number needs the rest even when the cargo does not move on; these
    // texts are tested untrimmed, unlike the line checks.
    if (!item.applicantTax.isEmpty()) {
        const std::pair<const char *, const QString *> required[] = {
            { "tbTABranch", &item.applicantBranch },
            { "tbTAName", &item.applicantName },
            { "tbTAStreet", &item.applicantStreet },
            { "tbTAPostcode", &item.applicantPostcode },
            { "tbTACountry", &item.applicantCountry },
        };
        for (const auto &[field, text] : required) {
            if (text->isEmpty())
                return missing(field, true);
        }
    }
    // Zero or negative freight needs no currency.
    if (item.totalFreight > 0 && item.totalFreightCurrency.isEmpty())
        return missing("tbTFreCuc");
    if (item.basicFreight > 0 && item.basicFreightCurrency.isEmpty())
        return missing("tbBFreCuc");
    return std::nullopt;
}

std::optional<CheckFailure> CheckContainerLine(
    const QString &containerNo, const QString &sizeCode, const QString &containerType)
{
    const std::pair<const char *, const QString *> required[] = {
        { "tbContainerNo", &containerNo },
        { "tbContainerCode", &sizeCode },
        { "cbbContainerType", &containerType },
    };
    const char *labels[] = { "Container No", "Container Code", "Container Type" };
    // labels[i] matches required[i], giving the warning for the field at that position.
    for (int i = 0; i < 3; ++i) {
        if (required[i].second->trimmed().isEmpty())
            return CheckFailure { QString::fromLatin1(required[i].first),
                QString::fromLatin1(labels[i]) + QStringLiteral(":ยังไม่ได้กรอกข้อมูล") };
    }
    return std::nullopt;
}

std::optional<CheckFailure> CheckDangerousGoodsLine(const QString &imoClass, const QString &undgNumber)
{
    if (imoClass.trimmed().isEmpty())
        return CheckFailure { QStringLiteral("tbIMOClass"), QStringLiteral("IMO Class:ยังไม่ได้กรอกข้อมูล") };
    if (undgNumber.trimmed().isEmpty())
        return CheckFailure { QStringLiteral("tbUNNumber"), QStringLiteral("UNDG Number:ยังไม่ได้กรอกข้อมูล") };
    return std::nullopt;
}
