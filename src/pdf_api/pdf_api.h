#pragma once

#include "pdf_api/layout/paged_document.h"
#include "repositories/branch_repository/models/branch.h"
#include "repositories/customer_repository/models/customer.h"
#include "repositories/device_repository/models/device.h"
#include "repositories/invoice_repository/models/invoice.h"
#include "repositories/job_repository/models/delivery_note.h"
#include "repositories/job_repository/models/job.h"
#include "repositories/kva_repository/models/kva.h"
#include "repositories/loaner_repository/models/loaner.h"
#include "repositories/maintenance_repository/models/maintenance.h"
#include "repositories/part_repository/models/individual_part.h"
#include "repositories/store_repository/models/store.h"
#include "repositories/user_repository/models/my_user.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace corvalind::pdf {

class PrintSink;

// The shop's letter paper as the caller fetched it, and whether to draw it. It is rendered only when it is to be
// drawn: an unreadable letter paper does not stop a document printed without it.
struct LetterPaper
{
    bool draw = false;
    std::optional<QByteArray> pdf;
};

struct JobSheetInput
{
    Job job;
    Customer customer;
    std::optional<Device> device; // the catalogue device whose fault prices give the expected price
    LetterPaper letterPaper;
    Store store;
    std::optional<QByteArray> createdImageBytes; // signature given when the job was created
    std::optional<QByteArray> finishedImageBytes; // signature given at pick-up
    std::optional<Loaner> loaner;
};

struct HistoryInput
{
    Job job;
    Customer customer;
    LetterPaper letterPaper;
    Store store;
    QHash<QString, QByteArray> images; // history image id -> bytes; images that failed to load are missing
};

struct DeliveryNoteInput
{
    DeliveryNote deliveryNote;
    Job job;
    QString pin;
    QString freeText;
    Store store;
    MyUser user;
    QString webAppAddress; // where the outside repairer's pages are served, without a closing "/"
};

struct KvaInput
{
    Kva kva;
    Job job;
    Customer customer;
    Store store;
    LetterPaper letterPaper;
};

// Invoices printed into one file, each a section of its own, in list order; never an empty list.
struct InvoiceInput
{
    QList<Invoice> invoices;
    Store store;
    LetterPaper letterPaper;
};

struct JobLabelInput
{
    Job job;
    Customer customer;
    std::optional<Branch> branch; // of the signed-in user
    Store store;
    bool withPickUpTicket = false; // three labels and the pick-up ticket instead of one label
    QString customerFrontendAddress; // base address of the customer front-end, as configured
};

struct MaintenanceLabelInput
{
    Maintenance maintenance;
    Customer customer;
    Device device;
    double width = 144.0;
    double height = 72.0;
};

// Every printed document and label. The build… operations lay a document out (and fail on a page limit);
// the generate… operations save it into the Downloads folder and return the path, or print it.
class PDFApi
{
public:
    static PagedDocument buildJobSheet(const JobSheetInput &input);
    static QString generateJobPdf(const JobSheetInput &input);

    static PagedDocument buildHistorie(const HistoryInput &input);
    static QString generateHistoriePdf(const HistoryInput &input);

    static PagedDocument buildDeliveryNote(const DeliveryNoteInput &input);
    static QString generateDeliveryNote(const DeliveryNoteInput &input);

    static PagedDocument buildKva(const KvaInput &input);
    static QString generateKvaPdf(const KvaInput &input);

    // Throws a German message for an empty list.
    static PagedDocument buildInvoices(const InvoiceInput &input);
    // "Rechnung_<number>.pdf" for one invoice, "Rechnungen_<today>.pdf" for several.
    static QString generateInvoicePdf(const InvoiceInput &input);

    static PagedDocument buildJobLabels(const JobLabelInput &input);
    // Sends the labels to the sink (the print dialog); a cancelled dialog is no failure. No file is written.
    static void generateJobLabelPdf(const JobLabelInput &input, PrintSink &printer);

    static PagedDocument buildMaintenanceLabel(const MaintenanceLabelInput &input);
    static QString generateMaintenanceLabel(const MaintenanceLabelInput &input);

    // Throws a German message for an empty list: there is no piece to name the file after.
    static PagedDocument buildPartLabels(const QList<PartLabelWrapper> &items);
    static QString generatePartLabelPdf(const QList<PartLabelWrapper> &items);
};

// The cost estimate's required groups as printed: groups of exactly one position first, each class in its
// stored order.
QList<KvaGroup> orderedRequiredGroups(const QList<KvaGroup> &groups);

} // namespace corvalind::pdf
