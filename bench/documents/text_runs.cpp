#include "documents/text_runs.h"

#include <QBuffer>
#include <QPaintEngine>
#include <QPainter>
#include <QPdfWriter>

namespace corvalind::bench {

namespace {

// Keeps the runs of text a painter draws, with the transform and pen in force; draws nothing.
class TextRunEngine final : public QPaintEngine
{
public:
    TextRunEngine(QList<TextPage> &pages, const QPagedPaintDevice &device)
        : QPaintEngine(QPaintEngine::AllFeatures)
        , m_pages(pages)
        , m_device(device)
    { }

    bool begin(QPaintDevice *) override
    {
        m_pages.append(TextPage{.layout = m_device.pageLayout(), .runs = {}});
        return true;
    }
    bool end() override { return true; }

    void updateState(const QPaintEngineState &changed) override
    {
        if (changed.state() & DirtyTransform)
            m_transform = changed.transform();
        if (changed.state() & DirtyPen)
            m_color = changed.pen().color();
    }

    void drawTextItem(const QPointF &at, const QTextItem &item) override
    {
        m_pages.last().runs.append(
            TextRun{.text = item.text(), .font = item.font(), .color = m_color, .at = at, .transform = m_transform});
    }

    // Everything else is not text.
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override { }
    void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override { }
    void drawPath(const QPainterPath &) override { }
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override { }

    Type type() const override { return QPaintEngine::User; }

private:
    QList<TextPage> &m_pages;
    const QPagedPaintDevice &m_device;
    QTransform m_transform;
    QColor m_color = Qt::black;
};

// A PDF writer whose painter only records text: its page layouts and metrics are the writer's own, so a
// document lays itself out on it as on the writer that makes its file.
class TextRunWriter final : public QPdfWriter
{
public:
    TextRunWriter(QIODevice *sink, QList<TextPage> &pages)
        : QPdfWriter(sink)
        , m_pages(pages)
        , m_engine(pages, *this)
    {
        setResolution(72);
    }

    bool newPage() override
    {
        m_pages.append(TextPage{.layout = pageLayout(), .runs = {}});
        return true;
    }

protected:
    QPaintEngine *paintEngine() const override { return &m_engine; }

private:
    QList<TextPage> &m_pages;
    mutable TextRunEngine m_engine;
};

} // namespace

QList<TextPage> recordTextRuns(const std::function<void(QPagedPaintDevice &)> &paint)
{
    QList<TextPage> pages;
    QBuffer unused;
    unused.open(QIODevice::WriteOnly);
    TextRunWriter writer(&unused, pages);
    paint(writer);
    return pages;
}

QByteArray paintTextRuns(const QList<TextPage> &pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        if (!pages.isEmpty())
            writer.setPageLayout(pages.first().layout);
        QPainter painter(&writer);
        for (qsizetype i = 0; i < pages.size(); ++i) {
            if (i > 0) {
                writer.setPageLayout(pages[i].layout);
                writer.newPage();
            }
            // Set only when it changes, as straight painting code would.
            for (const TextRun &run : pages[i].runs) {
                if (painter.font() != run.font)
                    painter.setFont(run.font);
                if (painter.pen().color() != run.color)
                    painter.setPen(run.color);
                if (painter.transform() != run.transform)
                    painter.setTransform(run.transform);
                painter.drawText(run.at, run.text);
            }
        }
    }
    return bytes;
}

} // namespace corvalind::bench
