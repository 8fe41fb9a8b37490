/*
 * Tests DataGrid, a view over a source model through a sorting proxy, along with the helpers
 * SetGridColumns, ClearDBGSort, StatusColorDelegate, DBGridTextLeft and SetDBGridColor. The
 * fixture creates table m with six rows holding NULLs, an empty string, mixed-case keys and a Thai
 * name, then shows a grid over a ResultTable loaded from it. Helpers report shown columns in
 * visual order and column values in proxy order, mapped back through sourceRowAt. The tests cover
 * a layout's fields, titles, widths and alignment across reloads, layout errors shown in a label,
 * numeric and case-blind sorting, a current row given in source rows, delegate colours read from a
 * screenshot, and the geometry of the cell-painting helper.
 */
#include "widgets/DataGrid.h"
#include "db/ResultTable.h"
#include "db/Sql.h"
#include "support/TestServer.h"
#include "support/TestText.h"
#include "widgets/GridHelpers.h"

#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A shown grid over a ResultTable of six rows.
class DataGridTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Sql::exec(db.db(),
            QStringLiteral("CREATE TABLE m (id INT, refno VARCHAR(13), status VARCHAR(1), qty DOUBLE, "
                           "name VARCHAR(40)) CHARACTER SET tis620"));
        // In id order the refno values run R3, R1, r2, R6, R5, R4, so a refno sort differs from
        // load order. qty holds a negative, a fraction and a NULL, and status holds both an empty
        // string and a NULL.
        Sql::exec(db.db(),
            QStringLiteral("INSERT INTO m VALUES (1, 'R3', 'A', 10, 'นายสมชาย'), (2, 'R1', 'W', 9, 'b'), "
                           "(3, 'r2', 'E', 100, 'A'), (4, 'R6', 'C', -1, NULL), (5, 'R5', '', 0.5, 'c'), "
                           "(6, 'R4', NULL, NULL, 'd')"));
        grid.resize(700, 300);
        grid.setSourceModel(&table);
        grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
        load();
    }
    // Reloading the same query lets tests check that layout and delegates outlive a reload.
    void load() { table.load(db.db(), QStringLiteral("SELECT * FROM m ORDER BY id")); }

    // Source column of each shown column, left to right.
    QList<int> shownColumns() const
    {
        QList<int> columns;
        const QHeaderView *titles = grid.horizontalHeader();
        // Goes through visual positions and records the logical column at each one, skipping
        // hidden sections.
        for (int visual = 0; visual < titles->count(); ++visual)
            if (!titles->isSectionHidden(titles->logicalIndex(visual)))
                columns << titles->logicalIndex(visual);
        return columns;
    }
    // Values of a column from the top row down.
    QStringList shown(const QString &column) const
    {
        QStringList values;
        // Rows are read in proxy (sorted) order and mapped to source rows before reading the text.
        for (int row = 0; row < grid.model()->rowCount(); ++row)
            values << table.text(grid.sourceRowAt(row), column);
        return values;
    }
    void clickTitle(int column)
    {
        QHeaderView *titles = grid.horizontalHeader();
        // Clicks the middle of the header section of a logical column.
        QTest::mouseClick(titles->viewport(), Qt::LeftButton, {},
            QPoint(titles->sectionViewportPosition(column) + titles->sectionSize(column) / 2, titles->height() / 2));
    }
    QLabel *errorLine() const
    {
        // The first visible QLabel child is taken as the grid's error line. nullptr means no error
        // is shown.
        for (QLabel *label : grid.findChildren<QLabel *>())
            if (label->isVisible())
                return label;
        return nullptr;
    }

    TestDatabase db;
    ResultTable table;
    DataGrid grid;
};

// "STATUS" in capitals still matches column status, as the first test expects column 2. 'C' and
// 'R' choose centre and right alignment, and no letter means left. Widths are layout units that
// layoutWidth converts.
const QList<GridColumnSpec> layout
    = { Column("STATUS", "สถานะ", 45, 'C'), Column("refno", "หมายเลขอ้างอิง", 150), Column("qty", "Qty", 80, 'R') };

TEST_F(DataGridTest, LayoutShowsOnlyItsFieldsInOrderAndSurvivesReloads)
{
    SetGridColumns(&grid, layout);
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        // Source columns of m are id 0, refno 1, status 2, qty 3 and name 4.
        const int status = 2, refno = 1, qty = 3;
        EXPECT_EQ(shownColumns(), QList<int>({ status, refno, qty }));
        const struct
        {
            int column;
            const char *title;
            int width;
            Qt::Alignment alignment;
        } expected[] = {
            { status, "สถานะ", 45, Qt::AlignCenter },
            { refno, "หมายเลขอ้างอิง", 150, Qt::AlignLeft | Qt::AlignVCenter },
            { qty, "Qty", 80, Qt::AlignRight | Qt::AlignVCenter },
        };
        for (const auto &e : expected) {
            const QAbstractItemModel *model = grid.model();
            EXPECT_EQ(str(model->headerData(e.column, Qt::Horizontal).toString()), e.title);
            // Titles stay centred whatever the column's cell alignment.
            EXPECT_EQ(model->headerData(e.column, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>(),
                Qt::AlignCenter);
            EXPECT_EQ(grid.columnWidth(e.column), grid.layoutWidth(e.width));
            EXPECT_EQ(model->index(0, e.column).data(Qt::TextAlignmentRole).value<Qt::Alignment>(), e.alignment);
        }
        EXPECT_TRUE(grid.layoutError().isEmpty());
        EXPECT_EQ(errorLine(), nullptr);
        // The second pass repeats every check after a reload.
        load();
    }

    // A layout given before the model has columns waits for them.
    ResultTable later;
    DataGrid other;
    other.setSourceModel(&later);
    SetGridColumns(&other, layout);
    // Here the columns are name 0, qty 1, status 2 and refno 3. The waiting layout applies once
    // the load adds them, hiding name and moving status to visual position 0.
    later.load(db.db(), QStringLiteral("SELECT name, qty, status, refno FROM m"));
    EXPECT_EQ(other.columnWidth(2), other.layoutWidth(45));
    EXPECT_TRUE(other.isColumnHidden(0));
    EXPECT_EQ(other.horizontalHeader()->visualIndex(2), 0);
}

TEST_F(DataGridTest, ALayoutThatDoesNotFitIsShownAsAnError)
{
    QList<GridColumnSpec> unknown = layout;
    unknown[1].field = QStringLiteral("nosuch");
    SetGridColumns(&grid, unknown);
    EXPECT_TRUE(grid.layoutError().contains(QStringLiteral("nosuch"))) << str(grid.layoutError());
    ASSERT_NE(errorLine(), nullptr);
    EXPECT_EQ(errorLine()->text(), grid.layoutError());
    // Only refno is unknown, so status and qty are still shown.
    EXPECT_EQ(shownColumns(), QList<int>({ 2, 3 })); // the other fields still shown

    // A reload does not clear the error.
    load();
    EXPECT_FALSE(grid.layoutError().isEmpty());

    // Applying a layout that fits clears both the error and its label.
    SetGridColumns(&grid, layout);
    EXPECT_TRUE(grid.layoutError().isEmpty());
    EXPECT_EQ(errorLine(), nullptr);
}

TEST_F(DataGridTest, ATitleClickSortsNumbersAsNumbersAndClearingRestoresTheOrder)
{
    SetGridColumns(&grid, layout);
    const int qty = 3, refno = 1;
    clickTitle(qty);
    EXPECT_EQ(grid.horizontalHeader()->sortIndicatorSection(), qty);
    // Ascending puts NULL first and compares numerically, so 9 comes before 10 and 100, unlike a
    // text sort.
    EXPECT_EQ(strs(shown(QStringLiteral("qty"))),
        strs({ QString(), QStringLiteral("-1"), QStringLiteral("0.5"), QStringLiteral("9"), QStringLiteral("10"),
            QStringLiteral("100") }));
    clickTitle(qty);
    EXPECT_EQ(str(shown(QStringLiteral("qty")).first()), "100");

    clickTitle(refno);
    // The sort ignores case, which puts r2 between R1 and R3.
    EXPECT_EQ(strs(shown(QStringLiteral("refno"))),
        strs({ QStringLiteral("R1"), QStringLiteral("r2"), QStringLiteral("R3"), QStringLiteral("R4"),
            QStringLiteral("R5"), QStringLiteral("R6") }));

    // Clearing removes the sort indicator and returns to load order, which is id order.
    ClearDBGSort(&grid);
    EXPECT_EQ(grid.horizontalHeader()->sortIndicatorSection(), -1);
    EXPECT_EQ(strs(shown(QStringLiteral("id"))),
        strs({ QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5"),
            QStringLiteral("6") }));

    // Sorts ascending on the leftmost shown column, logical 2. The NULL and the empty status both
    // come first.
    grid.sortByFirstColumn(); // status, shown first
    EXPECT_EQ(grid.horizontalHeader()->sortIndicatorSection(), 2);
    EXPECT_EQ(grid.horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(strs(shown(QStringLiteral("status"))),
        strs({ QString(), QString(), QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("E"),
            QStringLiteral("W") }));
}

TEST_F(DataGridTest, CurrentRowIsASourceRowWhateverTheOrder)
{
    SetGridColumns(&grid, layout);
    QSignalSpy moved(&grid, &DataGrid::currentRowChanged);
    QSignalSpy chosen(&grid, &DataGrid::rowDoubleClicked);
    EXPECT_EQ(grid.currentRow(), -1);

    // Descending by qty puts 100, at source row 2, on top, so proxy row 0 differs from source row
    // 2.
    grid.sortByColumn(3, Qt::DescendingOrder); // qty: 100 (source row 2) on top
    grid.setCurrentRow(2);
    EXPECT_EQ(grid.currentRow(), 2);
    EXPECT_EQ(grid.currentIndex().row(), 0);
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved.last().at(0).toInt(), 2);
    // Selecting the current row selects every column of it.
    EXPECT_EQ(grid.selectionModel()->selectedIndexes().size(), grid.model()->columnCount()); // the whole row

    // A sort keeps the current row.
    grid.sortByColumn(3, Qt::AscendingOrder);
    EXPECT_EQ(grid.currentRow(), 2);
    // Ascending, 100 moves to the last of six proxy rows while currentRow still reports source row
    // 2.
    EXPECT_EQ(grid.currentIndex().row(), 5);

    // Ascending by qty puts the NULL row, id 6 at source row 5, on top. Column 1 is refno.
    const QModelIndex top = grid.model()->index(0, 1); // qty NULL: source row 5
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(top).center());
    EXPECT_EQ(grid.currentRow(), 5);
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(top).center());
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.last().at(0).toInt(), 5);

    grid.setCurrentRow(-1);
    EXPECT_EQ(grid.currentRow(), -1);
    EXPECT_FALSE(grid.selectionModel()->hasSelection());

    // An empty result resets the current row to -1, and a double click on the empty viewport emits
    // nothing, so the count stays 1.
    table.load(db.db(), QStringLiteral("SELECT * FROM m WHERE id < 0"));
    EXPECT_EQ(grid.currentRow(), -1);
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(chosen.count(), 1);
}

TEST_F(DataGridTest, StatusCellsShowTheirColour)
{
    SetGridColumns(&grid, layout);
    StatusColorDelegate statusColors;
    // The delegate is attached by field name, which lets it follow the status column through the
    // reload below.
    grid.setFieldDelegate(QStringLiteral("status"), &statusColors);
    load(); // the delegate stays on its field after a reload
    // Clearing the current row keeps the selection highlight off the sampled cells.
    grid.setCurrentRow(-1);
    const QImage picture = grid.viewport()->grab().toImage();
    const std::pair<int, QRgb> rows[] = {
        { 0, 0xFF0000 }, // A
        { 1, 0xFFFFA4 }, // W
        { 2, 0xA6CAF0 }, // E
        { 3, 0x808080 }, // C
        { 4, 0xEEEEEE }, // empty
        { 5, 0xEEEEEE }, // NULL
    };
    // The grab is in device pixels, so logical points are scaled before sampling.
    const qreal scale = picture.devicePixelRatio();
    for (const auto &[row, colour] : rows) {
        const QRect status = grid.visualRect(grid.model()->index(row, 2));
        const QRect refno = grid.visualRect(grid.model()->index(row, 1));
        // Samples near the inner left edge of the status cell and the inner right edge of the
        // left-aligned refno cell, where no text is drawn. Only status cells may take a colour.
        const QPoint inStatus = (QPointF(status.left() + 4, status.center().y()) * scale).toPoint();
        const QPoint inRefno = (QPointF(refno.right() - 4, refno.center().y()) * scale).toPoint();
        // Masking with 0xFFFFFF drops the alpha byte before comparing.
        EXPECT_EQ(picture.pixel(inStatus) & 0xFFFFFF, colour) << row;
        EXPECT_EQ(picture.pixel(inRefno) & 0xFFFFFF, grid.palette().color(QPalette::Base).rgb() & 0xFFFFFF) << row;
    }
}

TEST(DataGridAnyModel, LaysOutAndSortsAnItemModel)
{
    // Any item model works: header labels serve as field names, and the unlisted column x ends up
    // hidden.
    QStandardItemModel model(0, 3);
    model.setHorizontalHeaderLabels({ QStringLiteral("CTYCDE"), QStringLiteral("CTYNME"), QStringLiteral("x") });
    for (const auto &[code, name] :
        { std::pair { "TH", "Thailand" }, std::pair { "la", "Laos" }, std::pair { "KH", "Cambodia" } })
        model.appendRow({ new QStandardItem(QString::fromLatin1(code)), new QStandardItem(QString::fromLatin1(name)),
            new QStandardItem() });
    DataGrid grid;
    grid.setSourceModel(&model);
    SetGridColumns(&grid, { Column("CTYCDE", "รหัส", 50, 'C'), Column("CTYNME", "ชื่อ", 150) });
    EXPECT_TRUE(grid.isColumnHidden(2));
    EXPECT_EQ(grid.columnWidth(1), grid.layoutWidth(150));
    EXPECT_EQ(str(grid.model()->headerData(0, Qt::Horizontal).toString()), "รหัส");

    // Sorting ascending and ignoring case gives KH, la, TH.
    grid.sortByFirstColumn();
    QStringList codes;
    for (int row = 0; row < 3; ++row)
        codes << model.item(grid.sourceRowAt(row), 0)->text();
    EXPECT_EQ(strs(codes), strs({ QStringLiteral("KH"), QStringLiteral("la"), QStringLiteral("TH") }));
}

TEST(SetDBGridColor, TextLeftEdgeByAlignment)
{
    // The cell's left edge is 10 and its width is 61.
    const QRect cell(10, 5, 61, 20);
    const struct
    {
        QChar alignment;
        int textWidth;
        int left;
    } cases[] = {
        { u'C', 20, 30 }, // (61 - 20) / 2 = 20
        { u'C', 70, 6 }, // (61 - 70) / 2 = -4, towards zero
        { u'L', 20, 13 },
        { u'R', 20, 48 },
        { u'X', 20, 10 },
    };
    // The result is the cell's left edge plus an offset. 'L' gives 10 + 3 = 13, 'R' gives 10 + 61
    // - 20 - 3 = 48, 'C' gives 10 + 20 = 30, and an unknown letter gives the bare left edge, 10.
    for (const auto &c : cases)
        EXPECT_EQ(DBGridTextLeft(cell, c.textWidth, c.alignment), c.left) << int(c.alignment.unicode());
}

TEST(SetDBGridColor, FillsAndOutlinesOnePixelBeyondTheCellAndWritesTheText)
{
    QImage image(100, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QRect cell(20, 10, 60, 20);
    const QColor fill(0xFF, 0xFF, 0xA4);
    {
        QPainter painter(&image);
        // The outline uses the painter's current pen, blue here, and the fill colour covers only
        // the cell.
        painter.setPen(Qt::blue);
        SetDBGridColor(&painter, cell, fill, u'R', QStringLiteral("WW"), Qt::black);
    }
    const QRgb blue = QColor(Qt::blue).rgb();
    // The outline lies one pixel outside each side of the cell.
    EXPECT_EQ(image.pixel(cell.left() - 1, cell.center().y()), blue);
    EXPECT_EQ(image.pixel(cell.right() + 1, cell.center().y()), blue);
    EXPECT_EQ(image.pixel(cell.center().x(), cell.top() - 1), blue);
    EXPECT_EQ(image.pixel(cell.center().x(), cell.bottom() + 1), blue);
    // Two pixels out, the image stays white.
    EXPECT_EQ(image.pixel(cell.left() - 2, cell.center().y()), QColor(Qt::white).rgb());
    EXPECT_EQ(image.pixel(cell.left(), cell.top()), fill.rgb());
    EXPECT_EQ(image.pixel(cell.left() + 2, cell.center().y()), fill.rgb());

    // The text ends 3 pixels before the right edge, starting 2 below the top.
    int leftmost = image.width(), rightmost = -1, topmost = image.height();
    // Text bounds are found by scanning the cell for pixels darker than mid grey.
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                leftmost = std::min(leftmost, x);
                rightmost = std::max(rightmost, x);
                topmost = std::min(topmost, y);
            }
    const int width = QFontMetrics(QFont()).horizontalAdvance(QStringLiteral("WW"));
    // Glyph ink may start after the text's advance begins, so only a lower bound holds. For the
    // right-aligned text that bound is left + width - text width - 3.
    EXPECT_GE(leftmost, cell.left() + cell.width() - width - 3);
    EXPECT_LE(rightmost, cell.right() - 3);
    // Up to 3 more pixels are allowed for the space after the last glyph.
    EXPECT_GE(rightmost, cell.right() - 3 - 3);
    EXPECT_GE(topmost, cell.top() + 2);
}

} // namespace
