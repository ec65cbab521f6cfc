#pragma once

#include <array>
#include <span>
#include <string_view>

// The keys of the store document each settings page edits, named once: a page's save writes exactly its list and
// leaves every other key to the pages (and devices) that own it. A key a page edits but its list lacks would be
// dropped on every save without a word, so a new setting goes into its page's list first.
namespace corvalind::store_page_keys {

using Keys = std::span<const std::string_view>;

inline constexpr auto kShopData = std::to_array<std::string_view>(
    {"storeName", "street", "plz", "city", "telephoneNumber", "email", "url", "taxNumber", "appColor", "secondaryColor",
     "jobOffset", "FirstTime", "vatFree"});
inline constexpr auto kKiosk = std::to_array<std::string_view>(
    {"addCustomerPin", "enableExternalKiosk", "showPrices", "forcePin"});
inline constexpr auto kExtraFields = std::to_array<std::string_view>({"extraField"});
inline constexpr auto kChecklist = std::to_array<std::string_view>({"checklist"});
inline constexpr auto kFooter = std::to_array<std::string_view>({"storeNotices"});
inline constexpr auto kMaintenance = std::to_array<std::string_view>({"coffeeMode"});
// The cost-estimate page: never the invoice text, which has a page of its own.
inline constexpr auto kKva = std::to_array<std::string_view>({"kvaFooter", "kvaCost", "advancedKva"});
inline constexpr auto kInvoiceText = std::to_array<std::string_view>({"invoiceText"});
inline constexpr auto kStyle = std::to_array<std::string_view>({"showRepeatTime", "showIMEI", "useStoragePlaces",
                                                                "reducedColor", "etikettStyle", "kvaStyle",
                                                                "enableNoCode", "repeatColor"});
inline constexpr auto kSmtp = std::to_array<std::string_view>({"customSMTP"});
inline constexpr auto kEmailTexts = std::to_array<std::string_view>(
    {"jobEmail", "kvaEmail", "invoiceEmail", "email_signature", "bccEmail", "customEmailEnable"});
inline constexpr auto kLetterLogo = std::to_array<std::string_view>({"pdfLetter", "logo"});
// The last used number of each range, which the page shows as the next one.
inline constexpr auto kNumbers = std::to_array<std::string_view>(
    {"customerNumber", "deliveryNumber", "jobNumber", "invoiceNumber"});

} // namespace corvalind::store_page_keys
