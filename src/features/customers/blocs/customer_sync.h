#pragma once

#include "repositories/customer_repository/models/customer.h"

#include <QList>
#include <QString>

namespace corvalind {

// One line of the comparison between the accounting contact and the shop's customer.
struct ComparisonLine
{
    QString contact; // the accounting service's side
    QString customer; // the shop's side
    bool equal = false; // texts compare exactly; an empty and a missing text differ
};

// The seven lines: number, person, street, place, e-mail, telephone, mobile.
QList<ComparisonLine> compareWithContact(const Customer &contact, const Customer &customer);

// The customer with the contact's number, salutation, names, address, e-mail, telephone, mobile and contact
// id; everything else (title, firm, category, notice, business password, parents, id) stays the shop's.
Customer takeOverContact(const Customer &customer, const Customer &contact);

} // namespace corvalind
