#pragma once

#include "repositories/store_repository/models/checklist_item.h"
#include "repositories/store_repository/models/custom_smtp.h"
#include "repositories/store_repository/models/extra_field.h"
#include "repositories/store_repository/models/store_notice.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvalind {

// The shop's own display names for default labels, in the order the shop wrote them.
using CustomNames = QList<QPair<QString, QString>>;

// One repair shop with every shop-wide setting. The number counters of the store document are not
// part of it: the numbering code reads and writes them directly.
// Secrets: `addCustomerPin` (the kiosk exit PIN) and `customSMTP->password` are never logged or shown.
struct Store
{
    QString storeName;
    std::optional<QString> pdfLetter; // none or "": no letter paper
    QString street;
    QString plz;
    QString city;
    QString telephoneNumber;
    QString email;
    std::optional<QList<StoreNotice>> storeNotices;
    std::optional<CustomSMTP> customSMTP;
    QColor appColor;
    QColor secondaryColor;
    QColor repeatColor = QColor::fromRgba(0xFF2196F3);
    std::optional<QString> logo; // none or "": no logo
    QString teamID;
    QString storeSpecificDatabase;
    qint64 storeNumber = 0;
    QString addCustomerPin;
    QString jobEmail;
    QString kvaEmail;
    QString invoiceEmail;
    std::optional<QString> invoiceText;
    std::optional<QString> kvaFooter;
    std::optional<QList<ChecklistItem>> checklist;
    QStringList userProfilePics; // "<user id>;;;<file id>"
    bool showRepeatTime = true;
    bool enableExternalKiosk = false;
    bool showPrices = false;
    std::optional<double> kvaCost{}; // the fee for a declined estimate; none until the shop sets one
    bool enableMaintenance = false;
    bool firstTime = true;
    bool showIMEI = true;
    bool reducedColor = false;
    qint64 etikettStyle = 1;
    qint64 kvaStyle = 1;
    std::optional<QString> url;
    // The shop's tax number or VAT id, which every invoice carries; empty until the shop enters it.
    QString taxNumber;
    std::optional<QString> lexOrganizationId;
    bool forcePin = false;
    bool dataMigrated = false;
    qint64 jobOffset = 0;
    bool useStoragePlaces = true;
    QString emailSignature;
    std::optional<QString> lastActiveVersion;
    qint64 customerCount = 0;
    qint64 supplierCount = 0;
    bool vatFree = false;
    std::optional<QString> bccEmail;
    std::optional<CustomNames> customNames;
    bool advancedKva = false;
    bool enableNoCode = true;
    qint64 customEmailEnable = 0;
    QList<ExtraField> extraField;
    QString id;
    QDateTime updatedAt;
    QDateTime createdAt;

    // Only the settings the pages edit can change; ids, counters and the shop's SMTP server are
    // always copied. A file id is cleared by giving the empty text.
    struct Changes
    {
        std::optional<QString> addCustomerPin{};
        std::optional<bool> advancedKva{};
        std::optional<QColor> appColor{};
        std::optional<QString> bccEmail{};
        std::optional<QList<ChecklistItem>> checklist{};
        std::optional<QString> city{};
        std::optional<qint64> customEmailEnable{};
        std::optional<QString> email{};
        std::optional<QString> emailSignature{};
        std::optional<bool> enableExternalKiosk{};
        std::optional<bool> enableMaintenance{};
        std::optional<bool> enableNoCode{};
        std::optional<qint64> etikettStyle{};
        std::optional<bool> firstTime{};
        std::optional<bool> forcePin{};
        std::optional<QString> invoiceEmail{};
        std::optional<QString> invoiceText{};
        std::optional<QString> jobEmail{};
        std::optional<qint64> jobOffset{};
        std::optional<double> kvaCost{};
        std::optional<QString> kvaEmail{};
        std::optional<QString> kvaFooter{};
        std::optional<qint64> kvaStyle{};
        std::optional<QString> logo{};
        std::optional<QString> pdfLetter{};
        std::optional<QString> plz{};
        std::optional<bool> reducedColor{};
        std::optional<QColor> repeatColor{};
        std::optional<QColor> secondaryColor{};
        std::optional<bool> showIMEI{};
        std::optional<bool> showPrices{};
        std::optional<bool> showRepeatTime{};
        std::optional<QString> storeName{};
        std::optional<QList<StoreNotice>> storeNotices{};
        std::optional<QString> street{};
        std::optional<QString> taxNumber{};
        std::optional<QString> telephoneNumber{};
        std::optional<QString> url{};
        std::optional<bool> useStoragePlaces{};
        std::optional<bool> vatFree{};
    };
    Store copyWith(const Changes &changes) const;

    // The shop's name for a default label ("Gerät", "Seriennummer").
    QString getCustomName(const QString &text, const std::optional<QString> &replacement = std::nullopt) const;

    bool operator==(const Store &) const = default;
};

} // namespace corvalind
