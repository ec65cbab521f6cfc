#pragma once

#include <QByteArray>
#include <QList>
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>

// Reading a PDF as paper: where each word stands on its page, as Poppler's `pdftotext -bbox` sees it, and the
// faults a reader would notice: a word off the printable area, two words over each other or over a code, a word
// in the footer zone that the letter paper keeps for its own lines.
namespace corvalind::testing {

struct PaperWord
{
    QString text;
    QRectF box; // in points from the top-left corner of the page
};

struct PaperPage
{
    QSizeF size;
    QList<PaperWord> words;
    QList<QRectF> codes; // where a scanner finds a QR or bar code
};

// Every page with its words and codes. Throws std::runtime_error when pdftotext cannot be run or reads nothing.
QList<PaperPage> readPaper(const QByteArray &pdf);

struct PaperRules
{
    QMarginsF printable; // distance of the printable area from each edge of the sheet
    double footerZone = 0.0; // height at the foot of the sheet kept free for the letter paper's footer
};

// The A4 documents: text between the content insets, nothing in the 60 pt the letter paper's footer takes.
PaperRules a4Rules();
// The labels: text on the label, inside the inset every label keeps.
PaperRules labelRules(double inset);

// One line per fault, naming page, word and where it stands; empty when the paper reads well.
QStringList paperFaults(const QList<PaperPage> &pages, const PaperRules &rules);

// Where a phrase (words separated by blanks, read one after the other) stands on a page; none when the page does
// not carry it.
std::optional<QRectF> findPhrase(const PaperPage &page, const QString &phrase);

// How a reader finds two phrases: the second on the same line to the right of the first, the second further on
// (below the first, or on a later page), the first somewhere, or the first nowhere in the document. The first
// phrase is read where it occurs first; the second is looked for on that page (or later ones, for `Below`).
struct Reading
{
    enum Kind { Beside, Below, Shows, Lacks };
    Kind kind;
    QString first;
    QString second{};
};
// One line per reading the paper does not bear out; empty when it reads as expected.
QStringList unreadable(const QList<PaperPage> &pages, const QList<Reading> &readings);

} // namespace corvalind::testing
