#pragma once

#include "pdf_api/pdf_api.h"

#include <QByteArray>
#include <QImage>

// One small shop with one customer, one job, one estimate, a delivery note and label records: the records every
// document case starts from, changed per case.
namespace corvalind::testing {

Store shop();
Customer privateCustomer(); // with salutation, telephone and mobile, no firm
Customer businessCustomer(); // a firm with a business code, no salutation, no phone numbers
Device phoneDevice(); // fault prices for the fixture job's two faults
// Created 2024-03-04 23:30 UTC: 00:30 on 5 March in the shop.
Job repairJob();
Kva estimateWithGroups(); // required [A(3), B(1), C(2), D(1)] and two optional groups, net prices
Kva estimateWithPriceOnly();
DeliveryNote deliveryNote(bool withPartner);
MyUser signedInUser();
Branch branch();
QList<PartLabelWrapper> partLabels();
Maintenance maintenance();
// Gross prices with lines at 19 % and 7 % (own rate, product rate, neither), pieces and a fractional count.
Invoice privateInvoice();
// Net prices for a firm with a tax number: 100 € net at 19 %.
Invoice businessInvoice();
// The private invoice, cancelled on 7 March in the shop.
Invoice cancelledInvoice();

// A one-page letter paper PDF (a coloured band and the shop's address line), and the same as PNG bytes of a
// signature and a history picture.
QByteArray letterPaperPdf();
QByteArray pictureBytes(const QColor &color, const QSize &size);

} // namespace corvalind::testing
