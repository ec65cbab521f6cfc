#include "repositories/store_repository/models/store.h"

namespace corvalind {

namespace {
template<typename T>
void take(T &field, const std::optional<T> &change)
{
    if (change)
        field = *change;
}
template<typename T>
void take(std::optional<T> &field, const std::optional<T> &change)
{
    if (change)
        field = *change;
}
} // namespace

Store Store::copyWith(const Changes &c) const
{
    Store s = *this;
    take(s.addCustomerPin, c.addCustomerPin);
    take(s.advancedKva, c.advancedKva);
    take(s.appColor, c.appColor);
    take(s.bccEmail, c.bccEmail);
    take(s.checklist, c.checklist);
    take(s.city, c.city);
    take(s.customEmailEnable, c.customEmailEnable);
    take(s.email, c.email);
    take(s.emailSignature, c.emailSignature);
    take(s.enableExternalKiosk, c.enableExternalKiosk);
    take(s.enableMaintenance, c.enableMaintenance);
    take(s.enableNoCode, c.enableNoCode);
    take(s.etikettStyle, c.etikettStyle);
    take(s.firstTime, c.firstTime);
    take(s.forcePin, c.forcePin);
    take(s.invoiceEmail, c.invoiceEmail);
    take(s.invoiceText, c.invoiceText);
    take(s.jobEmail, c.jobEmail);
    take(s.jobOffset, c.jobOffset);
    take(s.kvaCost, c.kvaCost);
    take(s.kvaEmail, c.kvaEmail);
    take(s.kvaFooter, c.kvaFooter);
    take(s.kvaStyle, c.kvaStyle);
    take(s.logo, c.logo);
    take(s.pdfLetter, c.pdfLetter);
    take(s.plz, c.plz);
    take(s.reducedColor, c.reducedColor);
    take(s.repeatColor, c.repeatColor);
    take(s.secondaryColor, c.secondaryColor);
    take(s.showIMEI, c.showIMEI);
    take(s.showPrices, c.showPrices);
    take(s.showRepeatTime, c.showRepeatTime);
    take(s.storeName, c.storeName);
    take(s.storeNotices, c.storeNotices);
    take(s.street, c.street);
    take(s.telephoneNumber, c.telephoneNumber);
    take(s.url, c.url);
    take(s.useStoragePlaces, c.useStoragePlaces);
    take(s.vatFree, c.vatFree);
    return s;
}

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
