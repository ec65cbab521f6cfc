/*
 * Turns a text style into a QFont from the bundled font files and supplies the 72 dpi surface on
 * which text is measured. The first font request registers the files with Qt's font database and
 * keeps the family names for later ones; a file that does not load is logged and replaced by a
 * fallback family.
 */
#include "pdf_api/layout/fonts.h"

#include "core/logger.h"

#include <QFontDatabase>
#include <QImage>

namespace corvalind::pdf {

namespace {
struct Families
{
    QString sans;
    QString helvetica;
};

QString registered(const QString &resource, const QString &fallback)
{
    const int id = QFontDatabase::addApplicationFont(resource);
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) {
        qCWarning(lcConsole) << "Schrift nicht geladen:" << resource;
        return fallback;
    }
    return families.first();
}

const Families &families()
{
    static const Families instance = [] {
        Families f;
        f.sans = registered(QStringLiteral(":/pdf_api/fonts/OpenSans-Regular.ttf"), QStringLiteral("Helvetica"));
        f.helvetica = registered(QStringLiteral(":/pdf_api/fonts/LiberationSans-Regular.ttf"),
                                 QStringLiteral("Helvetica"));
        // The returned names are dropped: these two files only give Qt real bold and italic faces
        // for setBold and setItalic in fontFor.
        registered(QStringLiteral(":/pdf_api/fonts/LiberationSans-Bold.ttf"), f.helvetica);
        registered(QStringLiteral(":/pdf_api/fonts/LiberationSans-Italic.ttf"), f.helvetica);
        return f;
    }();
    return instance;
}
} // namespace

QFont fontFor(const TextStyle &style)
{
    // Bold text is always set in the Helvetica-metric face: the base face is bundled in its regular weight only.
    const bool helvetica = style.face == Face::Helvetica || style.bold;
    QFont font(helvetica ? families().helvetica : families().sans);
    font.setPointSizeF(style.size);
    font.setBold(style.bold);
    font.setItalic(style.italic);
    font.setStrikeOut(style.strikeOut);
    // Hinting would fit glyphs to the coarse 72 dpi grid and could shift the measured widths.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    return font;
}

QPaintDevice *pointDevice()
{
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32);
        // 72 / 0.0254 = 2834.6, rounded to 2835 because QImage takes whole dots per metre.
        const int dotsPerMeter = qRound(72.0 / 0.0254);
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        return image;
    }();
    return &device;
}

} // namespace corvalind::pdf
