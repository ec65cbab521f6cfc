/*
 * Translates devices between their model and the stored JSON, and reads the catalogue file with
 * the same conversion. Fault prices are stored as a list of texts, each holding a JSON object of
 * its own, so they are decoded and encoded one by one. Required keys are checked through the
 * document reader.
 */
#include "repositories/device_repository/entities/device_entity.h"

#include "repositories/common/document_reader.h"
#include "repositories/status_repository/entities/status_entity.h"

namespace corvalind {

namespace {

// Drops blank tags but keeps the others as written: {"Pro", " "} becomes {"Pro"}, while " Pro"
// keeps its space. Used on reading and writing alike.
QStringList filledTags(const QStringList &tags)
{
    QStringList filled;
    for (const QString &tag : tags) {
        if (!tag.trimmed().isEmpty())
            filled.append(tag);
    }
    return filled;
}

template <typename Item, typename Read>
QList<Item> documentsAt(const Json &json, std::string_view key, Read read)
{
    QList<Item> items;
    for (const Json &element : doc::requireArray(json, key))
        items.append(read(element));
    return items;
}

} // namespace

Device DeviceEntity::fromJson(const Json &json)
{
    Device device;
    device.group = doc::requireString(json, "group");
    device.manufacturer = doc::requireString(json, "manufacturer");
    device.modell = doc::requireString(json, "modell");
    // A missing list stays none, which is distinct from a list without entries.
    if (!doc::isMissing(json, "errorPrices")) {
        QList<ErrorPrice> prices;
        for (const QString &text : doc::requireTextList(json, "errorPrices"))
            prices.append(ErrorPrice::fromJson(doc::decodeNested(text, "errorPrices")));
        device.errorPrices = prices;
    }
    device.tags = filledTags(doc::requireTextList(json, "tags"));
    doc::readSystemKeys(json, device);
    return device;
}

// The id and the timestamps are not written, although fromJson reads them.
Json DeviceEntity::toJson(const Device &device, const QString &storeId)
{
    Json json = Json::object();
    json["group"] = corvalind::toJson(device.group.trimmed());
    json["manufacturer"] = corvalind::toJson(device.manufacturer);
    json["modell"] = corvalind::toJson(device.modell);
    if (device.errorPrices) {
        Json prices = Json::array();
        for (const ErrorPrice &price : *device.errorPrices) {
            // If all entries are dropped, an empty array is written, not null.
            if (price.isStored())
                prices.push_back(dumpJson(price.toJson()).toStdString());
        }
        json["errorPrices"] = prices;
    } else {
        json["errorPrices"] = nullptr;
    }
    json["tags"] = corvalind::toJson(filledTags(device.tags));
    json["storeID"] = corvalind::toJson(storeId);
    return json;
}

// Throws when the text is not JSON or its top level is not an object. One unreadable device or
// manufacturer fails the whole load, as nothing here catches its error.
DeviceCatalogue readDeviceCatalogue(const QByteArray &file)
{
    const auto json = tryParseJson(file);
    if (!json || !json->is_object())
        throw DocumentError("Gerätekatalog ist kein gültiges JSON");
    return {documentsAt<Device>(*json, "devices", &DeviceEntity::fromJson),
            documentsAt<Manufacturer>(*json, "manufacturers", &Manufacturer::fromJson),
            StatusEntity::fromJson(doc::require(*json, "kioskStatus"))};
}

} // namespace corvalind
