#pragma once

#include <QString>

namespace corvalind {

// What a customer's summary is made of. The application and the server's intake both write it, so a customer
// taken in at the kiosk is found by the same search as one made at the counter.
struct CustomerSummaryTexts
{
    QString number;
    QString firstName;
    QString lastName;
    QString firm;
    QString email;
    QString street;
    QString plz;
    QString city;
};

// The one line searches run over: number and names, the firm and e-mail where given, then the address.
QString customerSummary(const CustomerSummaryTexts &texts);

} // namespace corvalind
