#pragma once

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

// Reading our own PDFs back in-process: their text (QtPdf), their page sizes, and the codes a scanner reads from a
// rendered page (zbar).
namespace corvalind::testing {

struct DecodedCode
{
    QString type; // "QR-Code", "CODE-128"
    QString data;
    bool operator==(const DecodedCode &) const = default;
};

int pdfPageCount(const QByteArray &pdf);
QList<QSizeF> pdfPageSizes(const QByteArray &pdf);
// The text of every page, pages separated by a line "--- Seite n ---".
QString pdfText(const QByteArray &pdf);
// Codes read from the page rendered at the given resolution.
QList<DecodedCode> decodePage(const QByteArray &pdf, int page, double dotsPerInch = 300.0);
// The same with where the scanner found each code, in points from the top-left corner of the page.
struct LocatedCode
{
    DecodedCode code;
    QRectF box;
};
QList<LocatedCode> locateCodes(const QByteArray &pdf, int page, double dotsPerInch = 300.0);
// How many image objects the file embeds.
int embeddedImageCount(const QByteArray &pdf);

} // namespace corvalind::testing
