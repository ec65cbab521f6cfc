#pragma once

#include "server/functions/function_registry.h"

namespace corvalind::server {

class DocumentsService;
class DocumentStorage;

// The back-office function's "bookForInvoice": the stock pieces an invoice sells, booked in one transaction of
// the store file, so two devices selling at once never book one piece twice.
//
// Body: "storeID", "invoiceID", "invoiceNumber", and any of
//   "pieces":   [ids or short codes]   pieces sold by their serial number; one booked on another job or
//                                      invoice refuses the whole call ("Produkt mit der ID … nicht verfügbar");
//   "products": [{"id": product id, "count": n}]   products sold by count: pieces in stock are booked until
//                                      the invoice holds n of the product besides the pieces named above (the
//                                      counts of one product add up); fewer in stock book what there is.
// Booking what the invoice already holds is no conflict and books nothing again, so a repeated call after a
// lost answer ends as the first one did. Pieces and products that cannot be found, and services, are skipped.
// At most 5000 pieces by id and 5000 by count (all products together); a body beyond them or of another shape
// is refused as "Ungültige Buchung." before anything is written.
// The stock of every product whose pieces moved is counted again in the same transaction.
// Answer: {"pieces": {"booked": ids of the pieces the invoice holds from this call}, "warningParts": the
// products at their warning level afterwards}. Acts with the caller's own rights and only for the caller's store.
void registerInvoiceBookingActions(FunctionRegistry &registry, DocumentStorage &store, DocumentsService &documents);

} // namespace corvalind::server
