/*
 * Tests PickRows, which turns rows of a file list into the paths to act on. A row counts when it
 * is ticked or highlighted. Folders never count, whatever their flags. A row both ticked and
 * highlighted appears once, and the result runs from the last row to the first.
 */
#include "exchange/RowPicking.h"
#include "support/TestText.h"

#include <gtest/gtest.h>

namespace {

// Row flags in a compact form: path, then f(older), t(icked), h(ighlighted).
FileListRow row(const char *path, const char *flags = "")
{
    // Letters may come in any order, and any letter other than f, t and h is ignored.
    const QString f = QString::fromLatin1(flags);
    return { QString::fromLatin1(path), f.contains(u'f'), f.contains(u't'), f.contains(u'h') };
}

TEST(RowPicking, TickedAndHighlightedFilesFromTheLastRowToTheFirst)
{
    const struct
    {
        const char *what;
        QList<FileListRow> rows;
        QStringList picked;
    } cases[] = {
        { "empty list", {}, {} },
        { "nothing ticked or highlighted", { row("a.xml"), row("b.xml") }, {} },
        { "ticked rows, last first", { row("a.xml", "t"), row("b.xml"), row("c.xml", "t") },
            { QStringLiteral("c.xml"), QStringLiteral("a.xml") } },
        { "highlighted without tick counts as ticked", { row("a.xml", "h"), row("b.xml", "t") },
            { QStringLiteral("b.xml"), QStringLiteral("a.xml") } },
        { "ticked and highlighted once", { row("a.xml", "th") }, { QStringLiteral("a.xml") } },
        { "ticked folder skipped", { row("a.xml", "t"), row("sub", "ft"), row("c.xml", "t") },
            { QStringLiteral("c.xml"), QStringLiteral("a.xml") } },
        { "highlighted folder not ticked", { row("sub", "fh"), row("b.xml", "h") }, { QStringLiteral("b.xml") } },
        { "only folders", { row("sub", "ft"), row("other", "fth") }, {} },
    };
    for (const auto &c : cases)
        EXPECT_EQ(strs(PickRows(c.rows)), strs(c.picked)) << c.what;
}

} // namespace
