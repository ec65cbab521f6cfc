#include "core/utils/number_format.h"
#include "pdf_api/barcodes.h"
#include "pdf_api/document_parts.h"
#include "pdf_api/formats.h"
#include "pdf_api/print_sink.h"

#include <algorithm>

namespace corvalind::pdf {

using namespace parts;

namespace {

const QMarginsF kLabelInset(5, 5, 5, 5);
constexpr double kTicketWidth = 140; // the pick-up ticket inside its 2 pt inset

QString creationDay(const Job &job) { return formatDate(shopDay(job.createdAt)); }

constexpr double kRightBlockWidth = 100;
constexpr double kLabelContentWidth = 134; // the label inside its 5 pt inset
constexpr double kWordSpace = 3; // between texts that stand side by side
constexpr double kMinDeviceWidth = 60; // the model and serial number keep at least this beside the storage place
constexpr double kSmallestContact = 4; // the telephone number and e-mail address are set no smaller

// A text on one line of at most `width`, cut where it does not fit, aligned in that width.
BlockPtr oneLine(const QString &content, TextStyle style, double width, Qt::Alignment align)
{
    return sized(text(content, aligned(lines(std::move(style), 1), align)), width, 0, align);
}

// Where a line of the right-hand block stands, so the texts beside it can end before it.
struct Extent
{
    double top = 0.0;
    double bottom = 0.0;
    double width = 0.0;
};

// Lines stacked from the top of the label, each on one line of at most its width.
class LineStack
{
public:
    LineStack(double width, Qt::Alignment align)
        : m_width(width)
        , m_align(align)
    { }
    void add(const QString &content, const TextStyle &style, double limit)
    {
        const double width = std::max(0.0, std::min(m_width, limit));
        const BlockPtr line = oneLine(content, style, width, m_align);
        const double height = line->height(width);
        m_extents.append({m_y, m_y + height, std::min(text(content, style)->naturalWidth(), width)});
        m_blocks.append(line);
        m_y += height;
    }
    // A line that is set smaller, down to `smallest`, until it fits its width, and wraps at that size onto a
    // second line rather than being cut; only what two lines cannot hold is cut, as the codes below need the room.
    void addWhole(const QString &content, const TextStyle &style, double limit, double smallest)
    {
        const double width = std::max(0.0, std::min(m_width, limit));
        const TextStyle fit = fitted(content, lines(style, 1), width, smallest);
        if (fit.maxLines == 1) {
            add(content, fit, width);
            return;
        }
        const BlockPtr wrapped = sized(text(content, aligned(lines(fit, 2), m_align)), width, 0, m_align);
        const double height = wrapped->height(width);
        m_extents.append({m_y, m_y + height, width});
        m_blocks.append(wrapped);
        m_y += height;
    }
    void space(double height)
    {
        m_blocks.append(gap(height));
        m_y += height;
    }
    void append(const BlockPtr &block, double height)
    {
        m_blocks.append(block);
        m_y += height;
    }
    double y() const { return m_y; }
    const QList<Extent> &extents() const { return m_extents; }
    BlockPtr block() const { return sized(column(m_blocks), m_width, 0, m_align); }

private:
    double m_width;
    Qt::Alignment m_align;
    double m_y = 0.0;
    QList<Extent> m_extents;
    QList<BlockPtr> m_blocks;
};

// What a text from `left` between `top` and `bottom` may take before the right-hand lines beside it.
double roomBeside(const QList<Extent> &right, double left, double top, double bottom)
{
    double taken = 0.0;
    for (const Extent &line : right)
        if (line.top < bottom && line.bottom > top)
            taken = std::max(taken, line.width + kWordSpace);
    return std::max(0.0, kLabelContentWidth - left - taken);
}

// The storage place is what the clerk looks for on the shelf: "Fach A5" cut to "Fach" sends them to the wrong
// place. It is set in 15 pt and smaller, down to 7 pt, until it fits its width whole; only a text too long even
// then is cut.
double storageSize(const QString &storage, double width)
{
    return fittingSize(storage, lines(labelBold(15), 1), width, 7);
}

// Job number, the customer's names or firm and the storage place, right-aligned in 100 pt, each on one line so
// the block keeps to the top of the label. The storage place leaves the device lines their room when it
// reaches down to them.
LineStack rightBlock(const Job &job, const Customer &customer, double deviceTop, double deviceLeft)
{
    const bool hasFirm = hasText(customer.firm);
    LineStack right(kRightBlockWidth, Qt::AlignRight);
    right.add(job.number, labelBold(17.5), kRightBlockWidth);
    right.space(hasFirm ? 8 : 1.3);
    if (hasFirm) {
        right.add(*customer.firm, label(8), kRightBlockWidth);
    } else {
        if (!customer.firstName.isEmpty())
            right.add(customer.firstName, label(8), kRightBlockWidth);
        if (!customer.lastName.isEmpty())
            right.add(customer.lastName, label(8), kRightBlockWidth);
    }
    right.space(hasFirm ? 5 : 1);
    const double storageHeight = text(job.storage, labelBold(15))->height(kRightBlockWidth);
    const bool reachesDevice = right.y() + storageHeight > deviceTop;
    const double storageLimit = reachesDevice ? kLabelContentWidth - deviceLeft - kMinDeviceWidth - kWordSpace
                                              : kRightBlockWidth;
    right.add(job.storage, labelBold(storageSize(job.storage, storageLimit)), storageLimit);
    return right;
}

QString phoneLine(const Customer &customer)
{
    if (hasText(customer.mobile))
        return *customer.mobile;
    if (hasText(customer.telephone))
        return *customer.telephone;
    return QStringLiteral("Keine Telefonnummer");
}

// The model and serial number, one line each, from `left` to the right-hand lines beside them.
BlockPtr deviceLines(const Job &job, const QList<Extent> &right, double top, double size, double left,
                     Qt::Alignment align)
{
    const double lineHeight = text(job.modell, label(size))->height(kLabelContentWidth);
    const double width = roomBeside(right, left, top, top + 2 * lineHeight);
    return padded(
        column({oneLine(job.modell, label(size), width, align), oneLine(job.imei, label(size), width, align)}),
        QMarginsF(left, 0, kLabelContentWidth - left - width, 0));
}

BlockPtr jobLabel(const JobLabelInput &input)
{
    const Job &job = input.job;
    const QString jobCode = QStringLiteral("jb-") + job.id;
    const bool styleOne = input.store.etikettStyle == 1;
    // Style 1 centres the device lines between the QR code and the storage place; style 2 sets them under the
    // code from the left edge.
    const double deviceTop = styleOne ? 50 : 45;
    const double deviceLeft = styleOne ? 33 : 0;
    const LineStack right = rightBlock(job, input.customer, deviceTop, deviceLeft);
    LineStack left(kLabelContentWidth, Qt::AlignLeft);
    const auto roomFor = [&](const QString &content, const TextStyle &style) {
        const double height = text(content, style)->height(kLabelContentWidth);
        return roomBeside(right.extents(), 0, left.y(), left.y() + height);
    };
    left.add(creationDay(job), labelBold(8), roomFor(creationDay(job), labelBold(8)));
    if (styleOne) {
        // The telephone number and the e-mail address are how the shop reaches the customer: set smaller rather
        // than cut.
        const QString phone = phoneLine(input.customer);
        const QString email = hasText(input.customer.email) ? *input.customer.email
                                                            : QStringLiteral("Keine E-Mail-Adresse");
        left.addWhole(phone, label(7), roomFor(phone, label(7)), kSmallestContact);
        left.addWhole(email, label(7), roomFor(email, label(7)), kSmallestContact);
        left.space(5);
    } else {
        left.space(3);
    }
    left.append(qrCode(jobCode, QrLevel::L, 30), 30);
    const BlockPtr device = deviceLines(job, right.extents(), deviceTop, styleOne ? 5 : 7, deviceLeft,
                                        styleOne ? Qt::AlignHCenter : Qt::AlignLeft);
    return padded(stack({{left.block()}, {right.block()}, {device, deviceTop}}, true), kLabelInset);
}

// The shop the customer comes back to: the branch's address and telephone where the user works at one.
Store ticketSender(const JobLabelInput &input)
{
    Store sender = input.store;
    if (input.branch) {
        sender.street = input.branch->street;
        sender.plz = input.branch->plz;
        sender.city = input.branch->city;
        if (!input.branch->telephoneNumber.trimmed().isEmpty())
            sender.telephoneNumber = input.branch->telephoneNumber;
    }
    return sender;
}

BlockPtr pickUpTicket(const JobLabelInput &input)
{
    const Job &job = input.job;
    const BlockPtr labels = column(
        {gap(2.7), text(QStringLiteral("Auftrag:"), label(8)), gap(2.7), text(QStringLiteral("Datum:"), label(8))});
    const BlockPtr values = column({text(job.number, labelBold(12)), text(creationDay(job), labelBold(8))});
    // The ticket is the customer's only paper until the pick-up: it names the shop, where it is and how to
    // call it, as the head of the shop's other documents does.
    const SenderLines sender = senderLines(ticketSender(input));
    QString workshop = QStringLiteral("Werkstatt: ") + QString::number(input.store.storeNumber);
    if (input.branch)
        workshop += QStringLiteral(" · Filiale: ") + QString::number(input.branch->number);
    QList<BlockPtr> place;
    for (const QString &line : sender.details)
        place.append(text(line, lines(label(6), 1)));
    const BlockPtr placeLines = column(place);

    const BlockPtr middle = column({
        text(sender.name, aligned(lines(labelBold(7), 1), Qt::AlignHCenter)),
        text(QStringLiteral("Reparatur Abholschein"), aligned(labelBold(9), Qt::AlignHCenter)),
        gap(1),
        row({{labels, Cell::Auto}, {gap(0), 3}, {values, Cell::Auto}}, RowAlign::Center, Qt::AlignHCenter),
        gap(1),
        text(workshop, aligned(label(6), Qt::AlignHCenter)),
        row({{gap(0), 5}, {placeLines, std::min(placeLines->naturalWidth(), kTicketWidth - 10)}}, RowAlign::Top,
            Qt::AlignHCenter),
    });
    QString frontend = input.customerFrontendAddress;
    if (frontend.endsWith(QLatin1Char('/')))
        frontend.chop(1);
    const double contentHeight = kLabel.height() - 4;
    const double codeTop = (contentHeight - 25) / 2.0;
    QList<Layer> items{{middle},
                       {qrCode(QStringLiteral("jb-") + job.id, QrLevel::L, 25), codeTop, QMarginsF(5, 0, 0, 0)}};
    // The customer front-end's code only where the installation has one; the ticket is needed either way.
    if (!frontend.isEmpty())
        items.append({qrCode(frontend, QrLevel::L, 25, Qt::AlignRight), codeTop, QMarginsF(0, 0, 5, 0)});
    return padded(stack(items, true), QMarginsF(2, 2, 2, 2));
}

} // namespace

PagedDocument PDFApi::buildJobLabels(const JobLabelInput &input)
{
    PagedDocument document;
    const int labels = input.withPickUpTicket ? 3 : 1;
    for (int i = 0; i < labels; ++i)
        document.addSection(labelPage(kLabel, jobLabel(input)));
    if (input.withPickUpTicket)
        document.addSection(labelPage(kLabel, pickUpTicket(input)));
    return document;
}

void PDFApi::generateJobLabelPdf(const JobLabelInput &input, PrintSink &printer)
{
    const PagedDocument document = buildJobLabels(input);
    printer.print(document);
}

} // namespace corvalind::pdf
