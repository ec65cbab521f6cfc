#pragma once

#include "core/utils/json.h"
#include "repositories/invoice_repository/models/invoice.h"

namespace corvalind {

// The document forms of the invoice family: the invoice (customer and lines inside it as JSON texts) and the
// payment. Payments, cancellations and open markers are documents of their own.
struct InvoiceWriteOptions
{
    bool uploadJson = true; // false adds "$id"
    bool updateFromLexoffice = false; // "customerID" from the embedded customer
};

struct InvoiceEntity
{
    static Invoice fromJson(const Json &json);
    static Json toJson(const Invoice &invoice, const QString &storeId, InvoiceWriteOptions options = {});

    static InvoicePosition positionFromJson(const Json &json);
    static Json positionToJson(const InvoicePosition &position);

    static InvoicePayment paymentFromJson(const Json &json);
    static Json paymentToJson(const InvoicePayment &payment);
};

} // namespace corvalind
