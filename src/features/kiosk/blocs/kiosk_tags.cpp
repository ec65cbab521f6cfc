/*
 * Filters the models along the tag path chosen so far and lists what can be chosen next. The
 * choices are collected from the models the filter leaves, so each one offered leads to at least
 * one model. The given list is left unchanged.
 */
#include "features/kiosk/blocs/kiosk_tags.h"

#include <algorithm>

namespace corvalind {

QList<Device> validateDevicesByTags(const QList<Device> &devices, const QString &group, const QString &manufacturer,
                                    const QStringList &tags)
{
    QList<Device> left;
    for (const Device &device : devices)
        if (device.group == group && device.manufacturer == manufacturer)
            left << device;
    for (qsizetype level = 0; level < tags.size(); ++level) {
        // Survivors of the previous level have at least this many tags, so this is false only when
        // no model is left.
        const bool anyDeepEnough = std::any_of(left.begin(), left.end(),
                                               [&](const Device &device) { return device.tags.size() >= level; });
        if (!anyDeepEnough)
            break;
        // "*" keeps the models whose tag here is missing or empty, and ends the path.
        if (tags[level] == kNoTag) {
            left.removeIf(
                [&](const Device &device) { return device.tags.size() > level && !device.tags[level].isEmpty(); });
            break;
        }
        // The size is tested first, so the index is valid.
        left.removeIf(
            [&](const Device &device) { return device.tags.size() <= level || device.tags[level] != tags[level]; });
    }
    return left;
}

QStringList validateTags(const QList<Device> &devices, const QString &group, const QString &manufacturer,
                         const QStringList &tags)
{
    if (tags.contains(kNoTag))
        return {};
    const qsizetype level = tags.size();
    QStringList choices;
    for (const Device &device : validateDevicesByTags(devices, group, manufacturer, tags)) {
        const QString tag = device.tags.size() > level ? device.tags[level] : kNoTag;
        if (!choices.contains(tag))
            choices << tag;
    }
    if (choices == QStringList{kNoTag})
        return {};
    std::sort(choices.begin(), choices.end(), [](const QString &a, const QString &b) {
        // "*" would sort before letters by its character code, hence the separate rule: "Pro",
        // "*", "Air" becomes "Air", "Pro", "*".
        if ((a == kNoTag) != (b == kNoTag))
            return b == kNoTag;
        return a < b;
    });
    return choices;
}

} // namespace corvalind
