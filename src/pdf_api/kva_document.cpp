/*
 * Builds the cost estimate as a flowing A4 section and saves it as a PDF named after the job
 * number. buildKva appends the blocks in reading order: letter head with the device rows, price,
 * required groups, optional groups, decision and closing. Required groups replace the single
 * price, while the sum in the decision block is taken from minSum() with or without groups. Groups
 * are separate blocks of the section, and the first of each kind carries the heading and the net
 * price note for those that follow.
 */
#include "core/utils/number_format.h"
#include "pdf_api/document_files.h"
#include "pdf_api/document_parts.h"
#include "pdf_api/formats.h"

#include <algorithm>

namespace corvalind::pdf {

using namespace parts;

namespace {

const QColor kNoteGrey(0xb1, 0xb1, 0xb1);
const QString kNetNote = QStringLiteral("Die folgenden Preise verstehen sich als Netto-Preise zzgl. MwSt");

BlockPtr deviceRows(const KvaInput &input)
{
    // The rows are at least 50 pt (70 pt with a repair limit text) high and grow with their lines, so the
    // condition never runs over the accessories.
    const double minHeight = input.job.repairCost.isEmpty() ? 50 : 70;
    return deviceAndConditionRows(input.store, input.job,
                                  input.store.showIMEI ? QStringLiteral("IMEI / SN:") : QStringLiteral("Seriennummer:"),
                                  minHeight);
}

BlockPtr headBlock(const KvaInput &input)
{
    const QString title = QStringLiteral("Kostenvoranschlag");
    // These offsets repeat the column built below: 20 pt of space, the title, then 20 pt before
    // the device rows. A gap changed in the column has to be changed here too, or the letter head
    // is placed for text that starts elsewhere.
    const BelowLetterHead part{.designedTop = 72, .firstText = 20, .firstTextBesideData = 20 + titleHeight(title) + 20};
    return jobLetterHead(input.store, input.job, input.customer,
                         column({gap(20), text(title, bold(19)), gap(20), deviceRows(input), gap(20)}), part);
}

BlockPtr priceBlock(const Kva &kva)
{
    // The rows of the required groups carry their own prices. A block of zero height is returned
    // instead of a null pointer, because buildKva pads the result and appends it unconditionally.
    // Optional groups alone do not suppress the single price.
    if (!kva.requiredPositions.isEmpty())
        return gap(0);
    QList<Cell> price{{text(QStringLiteral("Preis:"), bold(14)), Cell::Auto},
                      {gap(0), 5},
                      {text(formatEuro(kva.kvaPrice), bold(14)), Cell::Auto}};
    if (kva.kvaNetto)
        price << Cell{gap(0), 10} << Cell{text(QStringLiteral("zzgl. MwSt"), regular()), Cell::Auto};
    return column({row(price, RowAlign::Bottom), gap(10), text(QStringLiteral("Beschreibung:"), bold(12)), gap(5),
                   text(kva.kvaDescription, regular())});
}

BlockPtr positionRow(const KvaPosition &position, bool crossed)
{
    QList<Cell> cells{{checkBox(7, crossed), 7}, {gap(0), 10}, {text(position.d, regular()), Cell::Flex}, {gap(0), 20}};
    // When r is set, its amount stands struck out in red before the price badge. The Flex cell of
    // the description gives up the room for it, so the badge stays at the right edge.
    if (position.r) {
        TextStyle former = colored(regular(), Qt::red);
        former.strikeOut = true;
        cells << Cell{text(formatEuro(*position.r), former), Cell::Auto} << Cell{gap(0), 10};
    }
    cells << Cell{priceBadge(position.p), Cell::Auto};
    return column({row(cells, RowAlign::Center), gap(5)});
}

// The plural wording needs a count of at least two, and both callers ask for it only then. The
// line break inside the text becomes a line separator in the text block.
QString groupCountText(qsizetype count, bool optional)
{
    return QStringLiteral("Die nächsten ") + QString::number(count) +
        QStringLiteral(" Optionen sind eine Gruppe.\nWählen Sie daher ") +
        (optional ? QStringLiteral("(bei Bedarf) ") : QString()) +
        QStringLiteral("nur eine der Optionen durch ein Kreuz in dem Kästchen links aus.");
}

BlockPtr requiredGroupBlock(const KvaGroup &group, bool first, bool netto)
{
    QList<BlockPtr> blocks;
    if (first) {
        blocks.append(text(QStringLiteral("Technisch notwendige Reparaturen"), bold(12)));
        if (netto)
            blocks.append(text(kNetNote, colored(regular(), kNoteGrey)));
        blocks.append(gap(5));
    }
    if (group.size() > 1)
        blocks << gap(5) << text(QStringLiteral("nur eine der folgenden Optionen wählen:"), regular())
               << text(groupCountText(group.size(), false), colored(regular(), kNoteGrey)) << gap(10);
    // A group of one leaves nothing to choose, so its box is printed already crossed. In larger
    // groups the boxes stay empty for the customer.
    for (const KvaPosition &position : group)
        blocks.append(positionRow(position, group.size() == 1));
    return padded(column(blocks), kContentInsets);
}

BlockPtr optionalGroupBlock(const KvaGroup &group, bool first, bool netto)
{
    QList<BlockPtr> blocks{gap(30)};
    if (first) {
        blocks.append(text(QStringLiteral("Zusätzliche Optionen"), bold(12)));
        if (netto)
            blocks.append(text(kNetNote, colored(regular(), kNoteGrey)));
        blocks.append(gap(5));
    }
    // The singular wording also covers an empty group, which then prints its instructions without
    // a row below them.
    if (group.size() < 2)
        blocks << text(QStringLiteral("diese Option wählen (optional):"), regular())
               << text(QStringLiteral("Wählen Sie (bei Bedarf) die Option durch ein Kreuz in dem Kästchen links aus."),
                       colored(regular(), kNoteGrey));
    else
        blocks << text(QStringLiteral("maximal eine der folgenden Optionen wählen (optional):"), regular())
               << text(groupCountText(group.size(), true), colored(regular(), kNoteGrey));
    blocks.append(gap(10));
    // Optional positions are printed uncrossed even when they stand alone, since leaving them out
    // is a valid answer.
    for (const KvaPosition &position : group)
        blocks.append(positionRow(position, false));
    return padded(column(blocks), kContentInsets);
}

BlockPtr choice(const QString &label)
{
    return row({{checkBox(10, false), 10}, {gap(0), 10}, {text(label, regular(12)), Cell::Flex}}, RowAlign::Center);
}

BlockPtr decisionBlock(const Kva &kva, const Store &store)
{
    // One optional group is enough to make the final price depend on the crosses, so it brings in
    // both the "min." and the explanation below the choice, even where priceBlock prints a single
    // price.
    const bool anyGroup = !kva.requiredPositions.isEmpty() || !kva.optionalPositions.isEmpty();
    const QString deviceName = store.getCustomName(QStringLiteral("Gerät"));
    QString first = QStringLiteral("Reparatur zum Preis von");
    if (anyGroup)
        first += QStringLiteral(" min.");
    first += QLatin1Char(' ') + formatDecimal(kva.minSum()) + QStringLiteral(" € ");
    if (kva.kvaNetto)
        first += QStringLiteral("(zzgl. MwSt.) ");
    first += QStringLiteral("ausführen");
    QList<BlockPtr> blocks{gap(30), choice(first)};
    if (anyGroup)
        blocks.append(text(QStringLiteral("Der tatsächliche Preis errechnet sich aus den ausgewählten Optionen."),
                           colored(regular(), kNoteGrey)));
    // The fee only when the shop set one: a sum it never chose is no promise to print.
    QString unrepaired = deviceName + QStringLiteral(" unrepariert zurück");
    if (store.kvaCost)
        unrepaired += QStringLiteral(" (") + formatDecimal(*store.kvaCost) +
            QStringLiteral(" € Überprüfungspauschale)");
    blocks << gap(15) << choice(unrepaired);
    // Style 2 leaves out the disposal choice; with other values the customer gets three boxes
    // instead of two.
    if (store.kvaStyle != 2)
        blocks << gap(15) << choice(deviceName + QStringLiteral(" Umweltgerecht entsorgen (Kostenlos)"));
    return padded(column(blocks), kContentInsets);
}

// The shop's note under its heading, where the shop wrote one (a new shop has none: no empty heading), and the
// customer's signature.
BlockPtr closingBlock(const Store &store)
{
    QList<BlockPtr> blocks{gap(40)};
    // A note made of blanks counts as none, but a real note is printed untrimmed, with the spacing
    // the shop gave it.
    if (const QString note = store.kvaFooter.value_or(QString()); !note.trimmed().isEmpty())
        blocks << text(QStringLiteral("Hinweis:"), bold(8)) << text(note, regular(8)) << gap(15);
    blocks << gap(20) << text(QStringLiteral("Unterschrift:"), bold(12)) << gap(15);
    return padded(column(blocks), kContentInsets);
}

} // namespace

// Puts the groups with a single position, which are printed pre-crossed, before those that need a
// choice. The partition is stable, so both halves keep their order: group sizes 2, 1, 3, 1 become
// 1, 1, 2, 3. The caller's list is left as it was, because the work is done on a copy.
QList<KvaGroup> orderedRequiredGroups(const QList<KvaGroup> &groups)
{
    QList<KvaGroup> ordered = groups;
    std::stable_partition(ordered.begin(), ordered.end(), [](const KvaGroup &group) { return group.size() == 1; });
    return ordered;
}

PagedDocument PDFApi::buildKva(const KvaInput &input)
{
    const Kva &kva = input.kva;
    // The order must be settled before the loop below, which gives the heading to index 0, the
    // first group printed and not the first one stored.
    const QList<KvaGroup> required = orderedRequiredGroups(kva.requiredPositions);
    Section section = flowingA4(180, 30, jobLetterBackground(input.letterPaper, input.store));
    section.blocks << padded(headBlock(input), kContentInsets) << padded(priceBlock(kva), kContentInsets);
    for (qsizetype i = 0; i < required.size(); ++i)
        section.blocks.append(requiredGroupBlock(required[i], i == 0, kva.kvaNetto));
    for (qsizetype i = 0; i < kva.optionalPositions.size(); ++i)
        section.blocks.append(optionalGroupBlock(kva.optionalPositions[i], i == 0, kva.kvaNetto));
    section.blocks << decisionBlock(kva, input.store) << closingBlock(input.store);
    PagedDocument document;
    document.addSection(std::move(section));
    return document;
}

QString PDFApi::generateKvaPdf(const KvaInput &input)
{
    return saveDocument(QStringLiteral("Kostenvoranschlag_") + input.job.number + QStringLiteral(".pdf"),
                        buildKva(input));
}

} // namespace corvalind::pdf
