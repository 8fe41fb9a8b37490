#include "TerminalText.h"

#include <algorithm>

namespace {

bool isControl(char16_t c)
{
    // This covers C0 below 0x20, DEL 0x7f and C1 up to 0x9f; every other UTF-16 unit passes.
    return c < 0x20 || (c >= 0x7f && c <= 0x9f);
}

QString hex(char16_t c)
{
    return QStringLiteral("%1").arg(static_cast<uint>(c), 2, 16, QLatin1Char('0'));
}

} // namespace

QString EscapeControls(const QString &text, ControlForm form)
{
    const bool json = form == ControlForm::Json;
    const auto clean = [](QChar c) { return !isControl(c.unicode()); };
    if (std::all_of(text.begin(), text.end(), clean))
        return text;
    QString escaped;
    escaped.reserve(text.size() + 8);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (clean(c))
            escaped += c;
        else if (json)
            escaped += QStringLiteral("\\u00") + hex(u);
        else if (u == u'\n')
            escaped += QStringLiteral("\\n");
        else if (u == u'\r')
            escaped += QStringLiteral("\\r");
        else if (u == u'\t')
            escaped += QStringLiteral("\\t");
        else
            escaped += QStringLiteral("\\x") + hex(u);
    }
    return escaped;
}
