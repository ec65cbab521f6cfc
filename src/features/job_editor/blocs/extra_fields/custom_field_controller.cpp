/*
 * Keeps the editable values of a store's extra fields, one controller for each distinct field
 * name. The constructor sets up empty controllers, `takeJobValues` fills them from a job, and
 * `values` turns them back into a list in the store's order.
 */
#include "features/job_editor/blocs/extra_fields/custom_field_controller.h"

#include <algorithm>

namespace corvalind {
namespace {

// A value that is neither a string nor a bool gives an empty text.
QString textOf(const ExtraFieldData &value)
{
    if (const auto *text = std::get_if<QString>(&value))
        return *text;
    if (const auto *flag = std::get_if<bool>(&value))
        return *flag ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

} // namespace

ExtraFieldControllers::ExtraFieldControllers(QList<ExtraField> storeFields)
    : m_fields(std::move(storeFields))
{
    for (const ExtraField &field : std::as_const(m_fields)) {
        // Of several fields with the same name the first one counts, so `m_order` holds each name
        // once.
        if (m_controllers.contains(field.fieldName))
            continue;
        m_order.append(field.fieldName);
        m_controllers.insert(field.fieldName, CustomFieldController{});
    }
}

void ExtraFieldControllers::takeJobValues(const QList<ExtraFieldValue> &values)
{
    for (const ExtraFieldValue &stored : values) {
        auto found = m_controllers.find(stored.extraFieldKey);
        // A job value whose key the store does not define is dropped and will not come back from
        // `values`.
        if (found == m_controllers.end())
            continue;
        CustomFieldController &controller = *found;
        if (stored.category == ExtraFieldCategory::toggle) {
            // A toggle holding anything but a bool counts as off.
            const bool *flag = std::get_if<bool>(&stored.value);
            controller.value = flag ? *flag : false;
        } else {
            controller.value = stored.value;
            // A select without choice shows an empty field, never a word standing for nothing.
            controller.text = textOf(stored.value);
        }
        // A stored value without an id leaves the controller's id as it was.
        if (stored.id)
            controller.id = stored.id;
    }
}

QList<ExtraFieldValue> ExtraFieldControllers::values() const
{
    QList<ExtraFieldValue> out;
    for (const QString &name : m_order) {
        // The search cannot miss, since each name in `m_order` was taken from `m_fields`; hence no
        // check before `field` is used.
        const auto field = std::find_if(m_fields.cbegin(), m_fields.cend(),
                                        [&name](const ExtraField &f) { return f.fieldName == name; });
        const CustomFieldController &controller = m_controllers[name];
        ExtraFieldValue value;
        value.extraFieldKey = name;
        value.category = field->category;
        value.id = controller.id;
        switch (field->category) {
        case ExtraFieldCategory::text:
        case ExtraFieldCategory::multiline:
            // Text kinds are read from `text`, the others from `value`, so an edit must reach the
            // member that fits the category.
            value.value = controller.text;
            break;
        case ExtraFieldCategory::select:
        case ExtraFieldCategory::toggle:
            value.value = controller.value;
            break;
        }
        out.append(value);
    }
    return out;
}

// Null for a name the store does not define.
CustomFieldController *ExtraFieldControllers::controller(const QString &fieldName)
{
    auto found = m_controllers.find(fieldName);
    return found == m_controllers.end() ? nullptr : &*found;
}

const CustomFieldController *ExtraFieldControllers::controller(const QString &fieldName) const
{
    auto found = m_controllers.constFind(fieldName);
    return found == m_controllers.cend() ? nullptr : &*found;
}

QList<ExtraField> ExtraFieldControllers::jobFields() const
{
    QList<ExtraField> shown;
    // Fields of other domains are left out here, yet `values` still returns them.
    for (const ExtraField &field : m_fields)
        if (field.domain == QLatin1String("job") && m_controllers.contains(field.fieldName))
            shown.append(field);
    return shown;
}

QStringList ExtraFieldControllers::matchingOptions(const ExtraField &field, const QString &typed)
{
    QStringList matching;
    // An empty `typed` matches every option; "ro" keeps both "Rot" and "Chrom".
    for (const QString &option : field.options.value_or(QStringList{}))
        if (option.contains(typed, Qt::CaseInsensitive))
            matching.append(option);
    return matching;
}

} // namespace corvalind
