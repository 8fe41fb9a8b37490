/*
 * Maps status letters to 0xRRGGBB colours for list cells and captions, and lists what each letter
 * means. The two colour functions agree on "A", "C" and "E" and differ on "W" and on every other
 * letter.
 */
#include "manifest/StatusColors.h"

quint32 GetDBGColor(QChar letter)
{
    switch (letter.unicode()) {
    case u'A':
        return 0xFF0000;
    case u'C':
        return 0x808080;
    case u'E':
        return 0xA6CAF0;
    case u'W':
        return 0xFFFFA4;
    default:
        return 0xEEEEEE;
    }
}

std::optional<quint32> SetStColor(QChar letter)
{
    switch (letter.unicode()) {
    case u'A':
        return 0xFF0000;
    case u'C':
        return 0x808080;
    case u'E':
        return 0xA6CAF0;
    case u'W':
        return 0xFF9A35;
    default:
        return std::nullopt;
    }
}

const QList<StatusMeaning> &StatusLegend()
{
    // Built once, on the first call.
    static const QList<StatusMeaning> legend {
        { u'N', QStringLiteral("saved, not generated") },
        { u'W', QStringLiteral("generated, waiting for customs") },
        { u'A', QStringLiteral("accepted") },
        { u'E', QStringLiteral("rejected") },
        { u'C', QStringLiteral("complete") },
    };
    return legend;
}
