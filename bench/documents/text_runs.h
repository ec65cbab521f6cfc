#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPageLayout>
#include <QPointF>
#include <QString>
#include <QTransform>

#include <functional>

class QPagedPaintDevice;

namespace corvalind::bench {

// One run of text as a document painted it: its characters in one face, at its baseline's start.
struct TextRun
{
    QString text;
    QFont font;
    QColor color;
    QPointF at; // in the painter's coordinates under `transform`
    QTransform transform;
};

struct TextPage
{
    QPageLayout layout;
    QList<TextRun> runs;
};

// Every run of text `paint` draws on a PDF writer, page by page, with each page's layout; lines, pictures and
// codes are left out. `paint` gets a writer at 72 dots per inch, as the documents are painted.
QList<TextPage> recordTextRuns(const std::function<void(QPagedPaintDevice &)> &paint);

// Painted straight onto a PDF writer at 72 dots per inch: each run with QPainter::drawText in its face, colour
// and place, each page in its layout. The PDF's bytes.
QByteArray paintTextRuns(const QList<TextPage> &pages);

} // namespace corvalind::bench
