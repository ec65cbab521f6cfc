#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QGridLayout;
class QLabel;
class QRadioButton;

namespace corvalind {

class ContainerIconButton;
class CustomTextField;

// A fault or device a notice's rule names: its id, the text of its tile and the text it is offered with.
struct RuleRecord
{
    QString id;
    QString tile;
    QString suggestion;

    bool operator==(const RuleRecord &) const = default;
};

using RuleSearch = std::function<QCoro::Task<QList<RuleRecord>>(QString text)>;

struct EditGroupsInputs
{
    bool errorBased = false;
    QList<RuleRecord> chosen{}; // the records of the notice's ids, of its category
    RuleSearch searchFaults{};
    RuleSearch searchDevices{};
};

// What the dialog saves: the category and the ids chosen for it.
struct NoticeRule
{
    bool errorBased = false;
    QStringList ids;

    bool operator==(const NoticeRule &) const = default;
};

// The content of the dialog that sets for which faults or devices a footer notice is shown.
class EditGroupsDialog : public QWidget
{
    Q_OBJECT
public:
    explicit EditGroupsDialog(EditGroupsInputs inputs, QWidget *parent = nullptr);

    QRadioButton *faultChoice() const { return m_faultBased; }
    QRadioButton *deviceChoice() const { return m_deviceBased; }
    CustomTextField *searchField() const;
    ContainerIconButton *saveButton() const { return m_save; }
    // The tiles of the chosen records of the selected category, by their text.
    QStringList tileTexts() const;
    // Adds the record to the chosen ones of the selected category, or takes it away when it is there already.
    void choose(const RuleRecord &record);
    NoticeRule rule() const;

Q_SIGNALS:
    void saved(corvalind::NoticeRule rule);
    void cancelled();

private:
    QList<RuleRecord> &chosen() { return m_errorBased ? m_faults : m_devices; }
    const QList<RuleRecord> &chosen() const { return m_errorBased ? m_faults : m_devices; }
    void showCategory();
    void renderTiles();
    CustomTextField *makeSearch(const QString &label, RuleSearch search);

    bool m_errorBased = false;
    QList<RuleRecord> m_faults;
    QList<RuleRecord> m_devices;
    QRadioButton *m_faultBased = nullptr;
    QRadioButton *m_deviceBased = nullptr;
    QLabel *m_heading = nullptr;
    QLabel *m_hint = nullptr;
    QGridLayout *m_tiles = nullptr;
    QList<QWidget *> m_tileWidgets;
    CustomTextField *m_faultSearch = nullptr;
    CustomTextField *m_deviceSearch = nullptr;
    ContainerIconButton *m_save = nullptr;
};

// Opens the dialog; completes with the rule saved, or none when it was closed without saving.
QCoro::Task<std::optional<NoticeRule>> showEditGroupsDialog(QWidget *context, EditGroupsInputs inputs);

} // namespace corvalind
