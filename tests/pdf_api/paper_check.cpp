#include "paper_check.h"

#include "pdf_inspection.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace corvalind::testing {

namespace {

// What rounding in the renderer may leave: a word touching a margin or its neighbour by less is no fault.
constexpr double kEdgeTolerance = 0.75;
// Two words overlap when they share more than this much of the lower one's height: lines set one below the other
// touch where one line's descenders meet the next one's accents, never deeper.
constexpr double kOverlapShare = 0.25;

double attribute(const QXmlStreamReader &xml, const char *name)
{
    return xml.attributes().value(QLatin1String(name)).toDouble();
}

QList<PaperPage> parseBoxes(const QByteArray &xhtml)
{
    QList<PaperPage> pages;
    QXmlStreamReader xml(xhtml);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("page")) {
            pages.append(PaperPage{QSizeF(attribute(xml, "width"), attribute(xml, "height")), {}, {}});
        } else if (xml.name() == QLatin1String("word") && !pages.isEmpty()) {
            const QRectF box(QPointF(attribute(xml, "xMin"), attribute(xml, "yMin")),
                             QPointF(attribute(xml, "xMax"), attribute(xml, "yMax")));
            pages.last().words.append(PaperWord{xml.readElementText(), box});
        }
    }
    if (xml.hasError())
        throw std::runtime_error("pdftotext gave no readable word boxes: " + xml.errorString().toStdString());
    return pages;
}

QString where(int page, const PaperWord &word)
{
    const QRectF &b = word.box;
    return QStringLiteral("Seite %1: \"%2\" bei (%3, %4)-(%5, %6)")
        .arg(page + 1)
        .arg(word.text)
        .arg(b.left(), 0, 'f', 1)
        .arg(b.top(), 0, 'f', 1)
        .arg(b.right(), 0, 'f', 1)
        .arg(b.bottom(), 0, 'f', 1);
}

bool overlap(const QRectF &a, const QRectF &b)
{
    const QRectF shared = a.intersected(b);
    if (shared.width() <= kEdgeTolerance || shared.height() <= 0)
        return false;
    return shared.height() > kOverlapShare * std::min(a.height(), b.height());
}

void placementFaults(int page, const PaperPage &paper, const PaperRules &rules, QStringList &faults)
{
    const QRectF printable = QRectF(QPointF(0, 0), paper.size)
                                 .marginsRemoved(rules.printable)
                                 .adjusted(-kEdgeTolerance, -kEdgeTolerance, kEdgeTolerance, kEdgeTolerance);
    const double footerTop = paper.size.height() - rules.footerZone;
    for (const PaperWord &word : paper.words) {
        if (!printable.contains(word.box))
            faults.append(where(page, word) + QStringLiteral(" liegt außerhalb des druckbaren Bereichs"));
        else if (rules.footerZone > 0 && word.box.bottom() > footerTop + kEdgeTolerance)
            faults.append(where(page, word) + QStringLiteral(" liegt in der Fußzeile des Briefpapiers"));
    }
}

void overlapFaults(int page, const PaperPage &paper, QStringList &faults)
{
    const QList<PaperWord> &words = paper.words;
    for (qsizetype i = 0; i < words.size(); ++i) {
        for (qsizetype j = i + 1; j < words.size(); ++j)
            if (overlap(words[i].box, words[j].box))
                faults.append(where(page, words[i]) + QStringLiteral(" überdeckt ") + where(page, words[j]));
        for (const QRectF &code : paper.codes)
            if (words[i].box.intersected(code).width() > kEdgeTolerance &&
                words[i].box.intersected(code).height() > kEdgeTolerance)
                faults.append(where(page, words[i]) + QStringLiteral(" überdeckt einen Code"));
    }
}

// Small pages (labels) are scanned finer, as their codes are a few millimetres wide.
double scanResolution(const QSizeF &page) { return page.width() < 300 ? 600.0 : 300.0; }

} // namespace

QList<PaperPage> readPaper(const QByteArray &pdf)
{
    QTemporaryDir folder;
    if (!folder.isValid())
        throw std::runtime_error("no temporary folder for pdftotext");
    const QString input = folder.filePath(QStringLiteral("document.pdf"));
    const QString output = folder.filePath(QStringLiteral("boxes.html"));
    QFile file(input);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
        throw std::runtime_error("the document could not be handed to pdftotext");
    file.close();
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), input, output});
    if (!pdftotext.waitForFinished(60000) || pdftotext.exitStatus() != QProcess::NormalExit ||
        pdftotext.exitCode() != 0)
        throw std::runtime_error("pdftotext failed: " + pdftotext.readAllStandardError().toStdString());
    QFile boxes(output);
    if (!boxes.open(QIODevice::ReadOnly))
        throw std::runtime_error("pdftotext wrote no word boxes");
    QList<PaperPage> pages = parseBoxes(boxes.readAll());
    if (pages.isEmpty())
        throw std::runtime_error("pdftotext found no page");
    for (qsizetype i = 0; i < pages.size(); ++i)
        for (const LocatedCode &code : locateCodes(pdf, int(i), scanResolution(pages[i].size)))
            pages[i].codes.append(code.box);
    return pages;
}

PaperRules a4Rules()
{
    // The content insets of every A4 document left and right; 10 mm, which every printer reaches, at the top.
    return PaperRules{.printable = QMarginsF(79, 28.35, 54, 28.35), .footerZone = 60};
}

PaperRules labelRules(double inset) { return PaperRules{.printable = QMarginsF(inset, inset, inset, inset)}; }

QStringList paperFaults(const QList<PaperPage> &pages, const PaperRules &rules)
{
    QStringList faults;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        placementFaults(int(i), pages[i], rules, faults);
        overlapFaults(int(i), pages[i], faults);
    }
    return faults;
}

std::optional<QRectF> findPhrase(const PaperPage &page, const QString &phrase)
{
    const QStringList wanted = phrase.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QList<PaperWord> &words = page.words;
    for (qsizetype start = 0; start + wanted.size() <= words.size(); ++start) {
        QRectF box;
        qsizetype i = 0;
        for (; i < wanted.size() && words[start + i].text == wanted[i]; ++i)
            box = box.united(words[start + i].box);
        if (i == wanted.size())
            return box;
    }
    return std::nullopt;
}

namespace {

// The same line: the middles of both boxes within a third of the smaller one's height of each other.
bool sameLine(const QRectF &a, const QRectF &b)
{
    return std::abs(a.center().y() - b.center().y()) < std::min(a.height(), b.height()) / 3.0;
}

struct Found
{
    qsizetype page = -1;
    QRectF box;
};

Found locate(const QList<PaperPage> &pages, const QString &phrase, qsizetype fromPage = 0)
{
    for (qsizetype i = fromPage; i < pages.size(); ++i)
        if (const std::optional<QRectF> box = findPhrase(pages[i], phrase))
            return {i, *box};
    return {};
}

bool bearsOut(const QList<PaperPage> &pages, const Reading &reading, const Found &first)
{
    if (reading.kind == Reading::Beside) {
        const std::optional<QRectF> second = findPhrase(pages[first.page], reading.second);
        return second && sameLine(first.box, *second) && second->left() >= first.box.right() - kEdgeTolerance;
    }
    // Below: further down the same page, or on a later one.
    if (const std::optional<QRectF> second = findPhrase(pages[first.page], reading.second);
        second && second->top() >= first.box.bottom() - kEdgeTolerance)
        return true;
    return locate(pages, reading.second, first.page + 1).page >= 0;
}

QString readingFault(const QList<PaperPage> &pages, const Reading &reading)
{
    const QString first = QLatin1Char('"') + reading.first + QLatin1Char('"');
    const Found found = locate(pages, reading.first);
    if (reading.kind == Reading::Lacks)
        return found.page < 0 ? QString() : first + QStringLiteral(" ist gedruckt");
    if (found.page < 0)
        return first + QStringLiteral(" fehlt");
    if (reading.kind == Reading::Shows || bearsOut(pages, reading, found))
        return {};
    const QString second = QLatin1Char('"') + reading.second + QLatin1Char('"');
    return second +
        (reading.kind == Reading::Beside ? QStringLiteral(" steht nicht rechts neben ")
                                         : QStringLiteral(" steht nicht unter ")) +
        first;
}

} // namespace

QStringList unreadable(const QList<PaperPage> &pages, const QList<Reading> &readings)
{
    QStringList faults;
    for (const Reading &reading : readings)
        if (const QString fault = readingFault(pages, reading); !fault.isEmpty())
            faults.append(fault);
    return faults;
}

} // namespace corvalind::testing
