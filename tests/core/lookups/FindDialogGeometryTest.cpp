/*
 * Tests where the find dialog opens relative to its field inside a work area. The dialog is
 * right-aligned to the field and placed below it, moves above the field when it would pass the
 * work area's bottom, and is then clamped inside the work area.
 */
#include "lookups/FindDialogGeometry.h"

#include <gtest/gtest.h>

namespace {

TEST(FindDialogGeometry, OpensUnderTheFieldRightAlignedOrAboveNearTheBottom)
{
    struct Case
    {
        const char *name;
        QRect field;
        QSize dialog;
        QRect workArea;
        QRect expected;
    };
    const QRect screen(0, 0, 1920, 1040); // taskbar below
    const QSize dialog(400, 300);
    // Worked cases: the field's right edge 600 minus width 400 gives x 200. At field y 721, the
    // bottom 741 plus 300 is 1041, past 1040, so y becomes 721 - 300 = 421. On the second monitor
    // x is clamped to 1920. A 900-high dialog fits neither below nor above, so y is clamped to the
    // work area's top, 40.
    const Case cases[] = {
        { "below", QRect(500, 300, 100, 20), dialog, screen, QRect(200, 320, 400, 300) },
        { "fits exactly below", QRect(500, 720, 100, 20), dialog, screen, QRect(200, 740, 400, 300) },
        { "above near the bottom", QRect(500, 721, 100, 20), dialog, screen, QRect(200, 421, 400, 300) },
        { "clamped left", QRect(100, 300, 100, 20), dialog, screen, QRect(0, 320, 400, 300) },
        { "second monitor", QRect(1950, 900, 100, 20), dialog, QRect(1920, 0, 1280, 1000), QRect(1920, 600, 400, 300) },
        { "taller than the room above", QRect(500, 200, 100, 20), QSize(400, 900), QRect(0, 40, 1920, 1000),
            QRect(200, 40, 400, 900) },
    };
    for (const Case &c : cases)
        EXPECT_EQ(FindDialogGeometry(c.field, c.dialog, c.workArea), c.expected) << c.name;
}

} // namespace
