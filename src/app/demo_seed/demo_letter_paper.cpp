/*
 * Draws the letter paper as three blocks at fixed heights on one A4 sheet and returns the PDF's
 * bytes. Header, sender line and footer take their text from the store's fields and share one text
 * style, and the address line and shortened web address are each written in one place.
 */
#include "app/demo_seed/demo_letter_paper.h"

#include "pdf_api/document_parts.h"

namespace corvalind {

namespace {

using namespace pdf;

// Where the documents leave room: their content starts 150 points below the top of the sheet and flowing
// pages stop 60 points above its foot.
constexpr double kHeaderTop = 42.0;
constexpr double kSenderTop = 148.0;
// An A4 sheet is about 842 points high, so flowing pages stop near 782 and the footer begins some
// 4 points below them.
constexpr double kFooterTop = 786.0;

const QColor kInk{0x26, 0x32, 0x38};
const QColor kAccent{0x21, 0x96, 0xf3};

TextStyle style(double size, bool bold, Qt::Alignment align = Qt::AlignLeft)
{
    TextStyle result{.size = size, .bold = bold, .color = kInk};
    result.align = align;
    return result;
}

QString addressLine(const Store &store) { return store.street + QStringLiteral(" · ") + store.plz + u' ' + store.city; }

QString webAddress(const Store &store)
{
    // A shop without a web address gives an empty text, on which header and footer leave the web
    // part out.
    QString url = store.url.value_or(QString());
    url.remove(QStringLiteral("https://")).remove(QStringLiteral("http://"));
    return url;
}

BlockPtr header(const Store &store)
{
    QString contact = QStringLiteral("Telefon ") + store.telephoneNumber + QStringLiteral(" · ") + store.email;
    if (const QString web = webAddress(store); !web.isEmpty())
        contact += QStringLiteral(" · ") + web;
    // Runs from top to bottom; the gaps add 4 + 2 + 10 = 16 points to the height of the three
    // texts and the rule.
    return column({text(store.storeName, style(22, true, Qt::AlignRight)), gap(4),
                   text(addressLine(store), style(9, false, Qt::AlignRight)), gap(2),
                   text(contact, style(9, false, Qt::AlignRight)), gap(10), rule(1.5, kAccent)});
}

BlockPtr footerColumn(const QStringList &lines)
{
    QList<BlockPtr> blocks;
    // The first line becomes the bold heading, because `blocks` is still empty when its style is
    // chosen.
    for (const QString &line : lines)
        blocks << text(line, style(7, blocks.isEmpty()));
    return column(blocks);
}

BlockPtr footer(const Store &store, const LetterPaperExtras &extras)
{
    QStringList shop{store.storeName};
    if (!extras.owner.isEmpty())
        shop << extras.owner;
    shop << store.street << store.plz + u' ' + store.city;
    QStringList contact{QStringLiteral("Kontakt"), QStringLiteral("Telefon ") + store.telephoneNumber,
                        QStringLiteral("E-Mail ") + store.email};
    if (const QString web = webAddress(store); !web.isEmpty())
        contact << QStringLiteral("Web ") + web;
    // Without opening hours the column still prints its heading.
    const QStringList hours = QStringList{QStringLiteral("Öffnungszeiten")} + extras.openingHours;
    return column({rule(0.5, kAccent), gap(5),
                   row({{footerColumn(shop), Cell::Flex},
                        {footerColumn(contact), Cell::Flex},
                        {footerColumn(hours), Cell::Flex}})});
}

} // namespace

QByteArray demoLetterPaper(const Store &store, const LetterPaperExtras &extras)
{
    const QString sender = store.storeName + QStringLiteral(" · ") + addressLine(store);
    // Each block has its own top, so the header has 148 - 42 = 106 points before the sender line
    // begins.
    const BlockPtr sheet = stack({
        {header(store), kHeaderTop, parts::kContentInsets},
        {text(sender, style(7, false)), kSenderTop, parts::kContentInsets},
        {footer(store, extras), kFooterTop, parts::kContentInsets},
    });
    PagedDocument document;
    document.addSection(parts::wholeA4Sheet(sheet));
    return document.toPdf();
}

} // namespace corvalind
