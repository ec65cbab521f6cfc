/*
 * Derives changed copies of a shop's settings and looks up the shop's own label names. Both
 * methods are const: a caller fills a Changes with what it edits and gets a new Store back, while
 * the old one keeps its values.
 */
#include "repositories/store_repository/models/store.h"

#include "repositories/common/copy_with.h"

namespace corvalind {

// Starts from a full copy, so fields that Changes lacks, such as id, teamID or customSMTP, carry
// over. A setting that becomes editable needs an entry in Changes and a line here, or its change
// is lost without an error.
Store Store::copyWith(const Changes &c) const
{
    Store s = *this;
    takeChange(s.addCustomerPin, c.addCustomerPin);
    takeChange(s.advancedKva, c.advancedKva);
    takeChange(s.appColor, c.appColor);
    takeChange(s.bccEmail, c.bccEmail);
    takeChange(s.checklist, c.checklist);
    takeChange(s.city, c.city);
    takeChange(s.customEmailEnable, c.customEmailEnable);
    takeChange(s.email, c.email);
    takeChange(s.emailSignature, c.emailSignature);
    takeChange(s.enableExternalKiosk, c.enableExternalKiosk);
    takeChange(s.enableMaintenance, c.enableMaintenance);
    takeChange(s.enableNoCode, c.enableNoCode);
    takeChange(s.etikettStyle, c.etikettStyle);
    takeChange(s.firstTime, c.firstTime);
    takeChange(s.forcePin, c.forcePin);
    takeChange(s.invoiceEmail, c.invoiceEmail);
    takeChange(s.invoiceText, c.invoiceText);
    takeChange(s.jobEmail, c.jobEmail);
    takeChange(s.jobOffset, c.jobOffset);
    takeChange(s.kvaCost, c.kvaCost);
    takeChange(s.kvaEmail, c.kvaEmail);
    takeChange(s.kvaFooter, c.kvaFooter);
    takeChange(s.kvaStyle, c.kvaStyle);
    takeChange(s.logo, c.logo);
    takeChange(s.pdfLetter, c.pdfLetter);
    takeChange(s.plz, c.plz);
    takeChange(s.reducedColor, c.reducedColor);
    takeChange(s.repeatColor, c.repeatColor);
    takeChange(s.secondaryColor, c.secondaryColor);
    takeChange(s.showIMEI, c.showIMEI);
    takeChange(s.showPrices, c.showPrices);
    takeChange(s.showRepeatTime, c.showRepeatTime);
    takeChange(s.storeName, c.storeName);
    takeChange(s.storeNotices, c.storeNotices);
    takeChange(s.street, c.street);
    takeChange(s.taxNumber, c.taxNumber);
    takeChange(s.telephoneNumber, c.telephoneNumber);
    takeChange(s.url, c.url);
    takeChange(s.useStoragePlaces, c.useStoragePlaces);
    takeChange(s.vatFree, c.vatFree);
    return s;
}

// The first entry with the label wins. With only "Gerät" renamed to "Fahrrad", "Gerät" gives
// "Fahrrad", while "Seriennummer" gives the replacement, or "Seriennummer" itself when none is
// passed.
QString Store::getCustomName(const QString &text, const std::optional<QString> &replacement) const
{
    if (customNames) {
        for (const auto &[key, value] : *customNames) {
            if (key == text)
                return value;
        }
    }
    return replacement.value_or(text);
}

} // namespace corvalind
