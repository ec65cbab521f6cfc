#pragma once

#include "repositories/job_repository/models/extra_field_value.h"
#include "repositories/store_repository/models/extra_field.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvalind {

// One store-defined field inside the job editor: what its input shows, the chosen value of a select or
// toggle field (none while nothing is chosen) and the id of the job's stored value.
struct CustomFieldController
{
    QString text;
    ExtraFieldData value;
    std::optional<QString> id;
};

// The editor's extra fields: one controller per field of the store, of every domain, in the store's order,
// made once when the editor opens. Fields the store gains later get none and are neither shown nor saved.
class ExtraFieldControllers
{
public:
    explicit ExtraFieldControllers(QList<ExtraField> storeFields = {});

    // Takes the stored values of a job; values of fields without a controller are ignored.
    void takeJobValues(const QList<ExtraFieldValue> &values);
    // One value per controller, for the job that is saved.
    QList<ExtraFieldValue> values() const;

    CustomFieldController *controller(const QString &fieldName);
    const CustomFieldController *controller(const QString &fieldName) const;
    // The fields the job editor shows: those of the domain "job" that have a controller.
    QList<ExtraField> jobFields() const;

    // A select field's options that contain `typed`, ignoring case, in their order.
    static QStringList matchingOptions(const ExtraField &field, const QString &typed);

private:
    QList<ExtraField> m_fields;
    QList<QString> m_order;
    QHash<QString, CustomFieldController> m_controllers;
};

} // namespace corvalind
