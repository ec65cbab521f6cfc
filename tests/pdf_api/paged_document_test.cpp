// The page-flow layer on its own: where blocks land, when they move, break or shrink, and the page limit.

#include "pdf_api/layout/paged_document.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <memory>

namespace corvalind::pdf {
namespace {

// A block of fixed height that notes where it was painted; optionally it may shrink like a picture.
struct PaintLog
{
    QList<QPair<QString, QRectF>> painted;
};

class Probe final : public Block
{
public:
    Probe(QString name, double h, std::shared_ptr<PaintLog> log, bool shrinkable = false)
        : m_name(std::move(name))
        , m_height(h)
        , m_log(std::move(log))
        , m_shrinkable(shrinkable)
    { }
    double height(double) const override { return m_height; }
    void paint(QPainter &, const QRectF &rect) const override { m_log->painted.append({m_name, rect}); }
    BlockPtr shrunkTo(double, double maxHeight) const override
    {
        return m_shrinkable ? std::make_shared<Probe>(m_name, maxHeight, m_log, true) : nullptr;
    }

private:
    QString m_name;
    double m_height;
    std::shared_ptr<PaintLog> m_log;
    bool m_shrinkable;
};

// Pages of 200 x 400 pt with 50 pt top and bottom margins: 300 pt of content each.
Section testSection(QList<BlockPtr> blocks, int maxPages = 10)
{
    Section section;
    section.pageSize = QSizeF(200, 400);
    section.margins = QMarginsF(10, 50, 10, 50);
    section.maxPages = maxPages;
    section.blocks = std::move(blocks);
    return section;
}

struct Placement
{
    QString name;
    double top;
    double height;
};

QList<Placement> placements(const PaintLog &log)
{
    QList<Placement> out;
    for (const auto &[name, rect] : log.painted)
        out.append({name, rect.top(), rect.height()});
    return out;
}

TEST(PagedDocument, BlocksFlowOverPagesMovingBreakingAndShrinkingAsNeeded)
{
    struct Case
    {
        const char *name;
        std::function<QList<BlockPtr>(std::shared_ptr<PaintLog>)> blocks;
        int pages;
        QList<Placement> expected;
    };
    const QList<Case> cases{
        {"a block that does not fit the rest of a page moves to the next",
         [](auto log) {
             return QList<BlockPtr>{std::make_shared<Probe>(QStringLiteral("a"), 200, log),
                                    std::make_shared<Probe>(QStringLiteral("b"), 200, log),
                                    std::make_shared<Probe>(QStringLiteral("c"), 100, log)};
         },
         2,
         {{QStringLiteral("a"), 50, 200}, {QStringLiteral("b"), 50, 200}, {QStringLiteral("c"), 250, 100}}},
        {"a column taller than a page is broken between its children",
         [](auto log) {
             return QList<BlockPtr>{std::make_shared<Probe>(QStringLiteral("head"), 100, log),
                                    padded(column({std::make_shared<Probe>(QStringLiteral("x"), 150, log),
                                                   std::make_shared<Probe>(QStringLiteral("y"), 150, log),
                                                   std::make_shared<Probe>(QStringLiteral("z"), 150, log)}),
                                           QMarginsF(5, 0, 5, 0))};
         },
         2,
         {{QStringLiteral("head"), 50, 100},
          {QStringLiteral("x"), 150, 150},
          {QStringLiteral("y"), 50, 150},
          {QStringLiteral("z"), 200, 150}}},
        {"a single picture taller than a page starts a page and is shrunk to it",
         [](auto log) {
             return QList<BlockPtr>{std::make_shared<Probe>(QStringLiteral("text"), 40, log),
                                    std::make_shared<Probe>(QStringLiteral("picture"), 900, log, true),
                                    std::make_shared<Probe>(QStringLiteral("after"), 10, log)};
         },
         3,
         {{QStringLiteral("text"), 50, 40}, {QStringLiteral("picture"), 50, 300}, {QStringLiteral("after"), 50, 10}}},
        {"a block that cannot break nor shrink keeps a page of its own, cut at the page end",
         [](auto log) {
             return QList<BlockPtr>{std::make_shared<Probe>(QStringLiteral("huge"), 900, log),
                                    std::make_shared<Probe>(QStringLiteral("next"), 10, log)};
         },
         2,
         {{QStringLiteral("huge"), 50, 300}, {QStringLiteral("next"), 50, 10}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto log = std::make_shared<PaintLog>();
        PagedDocument document;
        document.addSection(testSection(c.blocks(log)));
        const QByteArray pdf = document.toPdf();
        EXPECT_TRUE(pdf.startsWith("%PDF"));
        EXPECT_EQ(document.pageCount(), c.pages);
        const QList<Placement> got = placements(*log);
        ASSERT_EQ(got.size(), c.expected.size());
        for (qsizetype i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].name, c.expected[i].name);
            EXPECT_DOUBLE_EQ(got[i].top, c.expected[i].top) << got[i].name.toStdString();
            EXPECT_DOUBLE_EQ(got[i].height, c.expected[i].height) << got[i].name.toStdString();
        }
    }
}

TEST(PagedDocument, MorePagesThanTheLimitFailBeforeAnythingIsPainted)
{
    auto log = std::make_shared<PaintLog>();
    QList<BlockPtr> blocks;
    for (int i = 0; i < 4; ++i)
        blocks.append(std::make_shared<Probe>(QString::number(i), 200, log));
    PagedDocument document;
    document.addSection(testSection(blocks, 3));
    EXPECT_THROW(document.toPdf(), PageLimitExceeded);
    EXPECT_TRUE(log->painted.isEmpty());

    PagedDocument exactlyAtLimit;
    exactlyAtLimit.addSection(testSection(blocks.mid(0, 3), 3));
    EXPECT_EQ(exactlyAtLimit.pageCount(), 3);
}

TEST(PagedDocument, EverySectionStartsOnANewPageWithItsOwnSizeBackgroundAndForeground)
{
    auto log = std::make_shared<PaintLog>();
    QList<QString> layers;
    Section first = testSection({std::make_shared<Probe>(QStringLiteral("a"), 250, log),
                                 std::make_shared<Probe>(QStringLiteral("b"), 250, log)});
    first.background = [&layers](QPainter &, const QRectF &sheet) {
        layers.append(QStringLiteral("bg %1x%2").arg(sheet.width()).arg(sheet.height()));
    };
    first.foreground = [&layers](QPainter &, const QRectF &) { layers.append(QStringLiteral("fg")); };
    Section label;
    label.pageSize = kLabel;
    label.blocks = {std::make_shared<Probe>(QStringLiteral("label"), 10, log)};

    PagedDocument document;
    document.addSection(first);
    document.addSection(label);
    document.toPdf();
    EXPECT_EQ(document.pageSizes(), (QList<QSizeF>{QSizeF(200, 400), QSizeF(200, 400), kLabel}));
    EXPECT_EQ(layers,
              (QList<QString>{QStringLiteral("bg 200x400"), QStringLiteral("fg"), QStringLiteral("bg 200x400"),
                              QStringLiteral("fg")}));
    ASSERT_EQ(log->painted.size(), 3);
    EXPECT_DOUBLE_EQ(log->painted[2].second.top(), 0.0);
}

TEST(PagedDocument, TextWrapsWithinItsWidthAndIsCutAfterItsLineLimit)
{
    const QString words = QStringLiteral(
        "Ein recht langer Satz, der auf einer schmalen Spalte mehrere Zeilen braucht.");
    const BlockPtr free = text(words, TextStyle{.size = 10});
    const BlockPtr twoLines = text(words, TextStyle{.size = 10, .maxLines = 2});
    const BlockPtr oneLine = text(QStringLiteral("kurz"), TextStyle{.size = 10});
    EXPECT_GT(free->height(80), 3 * oneLine->height(80));
    EXPECT_NEAR(twoLines->height(80), 2 * oneLine->height(80), 0.01);
    EXPECT_NEAR(free->height(2000), oneLine->height(2000), 0.01);
    // A 10 pt face measures in points on every machine: the bundled face, not whatever the system has.
    EXPECT_NEAR(oneLine->naturalWidth(), text(QStringLiteral("kurz"), TextStyle{.size = 20})->naturalWidth() / 2, 0.2);
}

} // namespace
} // namespace corvalind::pdf
