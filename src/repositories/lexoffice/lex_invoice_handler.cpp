/*
 * Creates, finds, reads and downloads invoices at the accounting service. A created invoice is
 * read back by its id, together with its contact, and the fields the service assigns are merged
 * into the local invoice. To find an invoice whose id is not known, the voucher lists are read by
 * status and compared row by row with isVoucherOf. The calls use the connection as it is given, so
 * its token must be renewed beforehand. Requests within a call run one after another, and nothing
 * is remembered between calls.
 */
#include "repositories/lexoffice/lex_invoice_handler.h"

#include "core/logger.h"
#include "repositories/common/user_message.h"
#include "repositories/lexoffice/accounting_api.h"
#include "repositories/lexoffice/invoice_json.h"
#include "repositories/lexoffice/lex_customer_handler.h"

namespace corvalind::lexoffice {

namespace {

const QString kInvoicesPath = QStringLiteral("/v1/invoices");

// Writes the log entry before it throws, as failWithStatus expects. Marked noreturn, so callers
// can go on to use the answer as a success.
[[noreturn]] void fail(const char *what, const ServiceAnswer &answer)
{
    Logger::instance().error(QStringLiteral("Error %1 ").arg(QLatin1String(what)) + answer.detail());
    failWithStatus(answer);
}

// The service's reasons for refusing an invoice that the user can act on.
void refuseKnownCauses(const ServiceAnswer &answer)
{
    // Returns without throwing when the cause is not recognised; the caller must still report the
    // failure itself.
    if (answer.status != 406)
        return;
    // A body that is no JSON gives an empty message, which matches neither text below, so the
    // status is reported instead of a parse error.
    const std::optional<Json> body = tryParseJson(answer.body);
    const QString message = body ? jsonString(*body, "message") : QString();
    // The service's text is compared word for word. If it changes its wording, the user sees the
    // general message with the status again.
    if (message == u"Referenced contact needs to have role customer.")
        throw UserMessage(QStringLiteral("Kunde muss vom typ \"Kunde\" sein"));
    if (message == u"Name and countryCode are required address fields.")
        throw UserMessage(QStringLiteral("Kunde in Lexware Office nicht bekannt"));
}

// The id is encoded as one segment, so it can be followed by a further part such as "/document".
QString invoicePath(const QString &invoiceId) { return kInvoicesPath + u'/' + pathSegment(invoiceId); }

} // namespace

QCoro::Task<Invoice> LexInvoiceHandler::createInvoice(PartnerConnection connection, Invoice invoice, bool draft,
                                                      bool vatFree)
{
    ServiceRequest request;
    request.method = "POST";
    request.path = kInvoicesPath;
    // A draft is sent with finalize=false and can still be changed at the service; with true the
    // invoice is issued at once.
    request.query.addQueryItem(QStringLiteral("finalize"), draft ? QStringLiteral("false") : QStringLiteral("true"));
    request.body = invoiceJson(invoice, vatFree);
    const ServiceAnswer answer = co_await send(connection, request);
    if (answer.status != 200 && answer.status != 201) {
        // The log entry comes first because both calls after it can throw; a refusal the user can
        // act on then replaces the general message.
        Logger::instance().error(QStringLiteral("Error creating a lexoffice invoice ") + answer.detail());
        refuseKnownCauses(answer);
        failWithStatus(answer);
    }
    // The service's answer is used for its id alone; number, status and contact come from reading
    // the invoice back.
    co_return co_await withServiceInvoice(connection, std::move(invoice), jsonString(answer.json(), "id"));
}

QCoro::Task<Invoice> LexInvoiceHandler::withServiceInvoice(PartnerConnection connection, Invoice invoice,
                                                           QString serviceId)
{
    const std::optional<Invoice> stored = co_await getInvoice(connection, std::move(serviceId));
    // No stored invoice here means that it was read without a contact link. The local invoice is
    // returned unchanged, without the service's number or id.
    if (!stored)
        co_return invoice;
    // The contact read from the service has no document; the invoice keeps its link to the customer's.
    const QString customerId = stored->customer.id.isEmpty() ? invoice.customerId.value_or(QString())
                                                             : stored->customer.id;
    // Positions, sums and texts stay those of the local invoice; just the links, the number and
    // the status are taken over.
    co_return invoice.copyWith({.customerId = customerId,
                                .invoiceNumber = stored->invoiceNumber,
                                .lexContactId = stored->customer.lexContactId,
                                .lexInvoiceId = stored->lexInvoiceId,
                                .status = stored->status});
}

QCoro::Task<QStringList> LexInvoiceHandler::findInvoices(PartnerConnection connection, Invoice invoice, bool draft)
{
    // An issued invoice may have been paid in the meantime, so both lists are searched for it; a
    // draft can be in the draft list alone.
    const QStringList statuses = draft ? QStringList{QStringLiteral("draft")}
                                       : QStringList{QStringLiteral("open"), QStringLiteral("paid")};
    QStringList found;
    for (const QString &status : statuses) {
        const QList<InvoiceOverview> rows = co_await listInvoiceOverviews(connection, status);
        for (const InvoiceOverview &row : rows) {
            // A row without an id is passed over, since the id is the result. Several matches are
            // all returned, and it is for the caller to decide between them.
            if (row.id && isVoucherOf(row, invoice))
                found << *row.id;
        }
    }
    co_return found;
}

QCoro::Task<std::optional<Invoice>> LexInvoiceHandler::getInvoice(PartnerConnection connection, QString invoiceId)
{
    ServiceRequest request;
    request.path = invoicePath(invoiceId);
    const ServiceAnswer answer = co_await send(connection, request);
    // Every status other than 200 throws, also 404; nullopt is kept for an invoice that exists but
    // names no contact.
    if (answer.status != 200)
        fail("getting a lexoffice invoice", answer);
    Invoice invoice = invoiceFromService(answer.json());
    if (!invoice.lexContactId || invoice.lexContactId->isEmpty()) {
        qCDebug(lcConsole).noquote() << invoice.invoiceNumber + QStringLiteral(" konnte nicht geladen werden");
        co_return std::nullopt;
    }
    // Replaces the empty customer that invoiceFromService leaves. If the contact cannot be read,
    // its exception passes through and the invoice is not returned.
    invoice.customer = co_await LexCustomerHandler::getLexofficeCustomer(connection, *invoice.lexContactId);
    co_return invoice;
}

QCoro::Task<QByteArray> LexInvoiceHandler::downloadPdf(PartnerConnection connection, QString invoiceId)
{
    ServiceRequest document;
    // The file is fetched in two steps: this request answers with JSON naming the file's id, and
    // the second one loads the file under that id.
    document.path = invoicePath(invoiceId) + QStringLiteral("/document");
    const ServiceAnswer answer = co_await send(connection, document);
    if (answer.status != 200 && answer.status != 201)
        fail("getting a lexoffice invoice document", answer);
    ServiceRequest file;
    file.path = QStringLiteral("/v1/files/") + pathSegment(jsonString(answer.json(), "documentFileId"));
    // The answer is a file and no JSON, so the request's default of "application/json" has to be
    // replaced.
    file.accept = "*/*";
    const ServiceAnswer bytes = co_await send(connection, file);
    if (bytes.status != 200)
        fail("downloading a lexoffice file", bytes);
    co_return bytes.body;
}

QCoro::Task<QList<InvoiceOverview>> LexInvoiceHandler::listInvoiceOverviews(PartnerConnection connection,
                                                                            QString voucherStatus)
{
    QUrlQuery query;
    // The voucher list also holds other kinds of vouchers; the filter keeps it to invoices of the
    // one status asked for.
    query.addQueryItem(QStringLiteral("voucherType"), QStringLiteral("invoice"));
    query.addQueryItem(QStringLiteral("voucherStatus"), voucherStatus);
    query.addQueryItem(QStringLiteral("size"), QStringLiteral("250"));
    const QList<Json> rows = co_await readAllPages(
        connection, QStringLiteral("/v1/voucherlist"), query, [](const ServiceAnswer &answer) {
            Logger::instance().error(QStringLiteral("Error listing lexoffice vouchers ") + answer.detail());
        });
    QList<InvoiceOverview> overviews;
    overviews.reserve(rows.size());
    // Rows keep the order of the service's pages. A row without a date throws, so the caller gets
    // no list with gaps.
    for (const Json &row : rows)
        overviews.append(overviewFromVoucher(row));
    co_return overviews;
}

} // namespace corvalind::lexoffice
