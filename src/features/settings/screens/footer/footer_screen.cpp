/*
 * Edits the shop's footer notices, each a rule naming faults or devices together with the text
 * printed for it. The bloc holds the notices, while the text being typed lives in the row fields
 * and reaches the bloc when a field is finished or when commitMessages sends it. render makes the
 * rows anew only when the notices change in something other than their text, so actions that cause
 * this send the typed texts first. Rows, fields, rule boxes and layouts are parallel lists, and
 * one index means the same notice in all of them and in the bloc's state.
 */
#include "features/settings/screens/footer/footer_screen.h"

#include "components/custom_text_field.h"
#include "components/notifications.h"
#include "features/settings/screens/page_pattern/settings_form_parts.h"
#include "features/shell/blocs/caught_failure.h"
#include "features/shell/blocs/editor_state.h"
#include "widgets/icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

// A fault's name fills both texts of the record, where a device gives its model and its fuller
// description.
RuleRecord faultRecord(const Error &fault) { return {fault.id, fault.name, fault.name}; }
RuleRecord deviceRecord(const Device &device) { return {device.id, device.modell, device.toString()}; }

// Keeps the order of the records; an empty list gives an empty list.
template <typename Record>
QList<RuleRecord> recordsFrom(const QList<Record> &records, RuleRecord (*make)(const Record &))
{
    QList<RuleRecord> made;
    for (const Record &record : records)
        made << make(record);
    return made;
}

// The repository is taken by value, so the coroutine's own copy keeps it alive across the wait
// even if the dialog or the page goes meanwhile. searchDevices does the same.
QCoro::Task<QList<RuleRecord>> searchFaults(std::shared_ptr<ErrorRepository> errors, QString text)
{
    const ErrorRepository::Page page = co_await errors->queryErrors(std::move(text));
    co_return recordsFrom(page.second, &faultRecord);
}

QCoro::Task<QList<RuleRecord>> searchDevices(std::shared_ptr<DeviceRepository> devices, QString text)
{
    const DeviceRepository::Page page = co_await devices->queryDevices(std::move(text));
    co_return recordsFrom(page.second, &deviceRecord);
}

} // namespace

GeneralSettingsFooterScreen::GeneralSettingsFooterScreen(std::shared_ptr<FooterBloc> bloc, FooterRuleSources sources,
                                                         QWidget *parent)
    : SettingsPageFrame({.title = footer_texts::kTitle,
                         .saveLabel = footer_texts::kTitle,
                         .failureName = footer_texts::kTitle,
                         .failureArticle = u"der"_s,
                         .savedText = footer_texts::kSaved},
                        parent)
    , m_bloc(std::move(bloc))
    , m_sources(std::move(sources))
{
    setObjectName(u"footerScreen"_s);
    form()->addWidget(settingsHeading(u"Adaptive Fußzeile:"_s));
    form()->addWidget(settingsHint(
        u"Die adaptive Fußzeile bietet die Möglichkeit, abhängig von Geräten oder Fehlern bestimmte Texte in der "
        u"Fußzeile des Auftrags / des Kostenvoranschlags anzuzeigen.\nBeispiel: Bei Geräten ab dem iPhone 11 steht in "
        u"der Fußzeile \"es wird eine Meldung in den Einstellungen angezeigt.\""_s));
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(10);
    form()->addLayout(m_rows);
    auto *add = new QToolButton;
    add->setIcon(makeIcon(IconKind::Add));
    add->setToolTip(u"Neuen Abschnitt\nhinzufügen"_s);
    add->setAccessibleName(u"Neuen Abschnitt hinzufügen"_s);
    // Adding a notice makes all rows anew from the state. Text still only in a field would be
    // lost, so it is sent first.
    connect(add, &QToolButton::clicked, this, [this] {
        commitMessages();
        m_bloc->add(footer::addNotice());
    });
    m_add = add;
    form()->addWidget(add, 0, Qt::AlignLeft);
    // The texts travel with the save, because a field that still has the focus may not have
    // reported its text yet.
    setOnSave([this] { m_bloc->add(footer::saveWithMessages(typedMessages())); });
    connectBuilder(this, m_bloc, [this](const FooterState &state) { render(state); });
    followSettingsBloc(this, m_bloc);
}

// The width under which the application takes its narrow layout.
constexpr int kNarrowWidth = 600;

// The limit itself counts as wide: at 599 the parts of a row are stacked, at 600 they stand side
// by side.
bool GeneralSettingsFooterScreen::rowsStacked() const { return width() < kNarrowWidth; }

void GeneralSettingsFooterScreen::resizeEvent(QResizeEvent *event)
{
    SettingsPageFrame::resizeEvent(event);
    arrangeRows();
}

// Turns the existing layouts instead of making new rows, so typed text and focus survive a resize.
void GeneralSettingsFooterScreen::arrangeRows()
{
    const QBoxLayout::Direction direction = rowsStacked() ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    for (QBoxLayout *layout : std::as_const(m_rowLayouts))
        layout->setDirection(direction);
}

QWidget *GeneralSettingsFooterScreen::row(const StoreNotice &notice, int index)
{
    auto *line = new QWidget;
    // A row made after the last resize would miss arrangeRows, so it picks its direction from the
    // present width itself.
    auto *layout = new QBoxLayout(rowsStacked() ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, line);
    layout->setContentsMargins(0, 0, 0, 0);
    m_rowLayouts << layout;
    auto *rule = new QToolButton;
    rule->setText(footerRuleText(notice));
    rule->setIcon(makeIcon(IconKind::Edit));
    rule->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Right to left puts the edit icon behind the text instead of before it.
    rule->setLayoutDirection(Qt::RightToLeft);
    rule->setAccessibleName(u"Regel bearbeiten: "_s + rule->text());
    connect(rule, &QToolButton::clicked, this, [this, index] { editRules(index); });
    layout->addWidget(rule, 1, Qt::AlignTop);
    auto *text = new CustomTextField({.label = u"Fußzeile %1"_s.arg(index + 1),
                                      .keyboardType = CustomKeyboardType::multiline,
                                      .onFinished =
                                          [this, index] {
                                              // An old row waiting for its deletion can still
                                              // report after the rows were made anew, perhaps with
                                              // fewer notices. The check keeps its index inside
                                              // the list, and the text comes from the field that
                                              // now has that index.
                                              if (index < m_fields.size())
                                                  m_bloc->add(footer::changeMessage(index, m_fields[index]->text()));
                                          },
                                      .showLabel = false});
    text->setText(notice.message);
    layout->addWidget(text, 2);
    auto *remove = new QToolButton;
    remove->setAutoRaise(true);
    remove->setIcon(makeIcon(IconKind::Delete, Qt::red));
    remove->setToolTip(u"Fußzeile entfernen"_s);
    remove->setAccessibleName(u"Fußzeile entfernen"_s);
    // The texts must go first, while indexes still match the rows. With three rows and row 1
    // removed, texts go to 0, 1 and 2 and then notice 1 leaves; the other way round, the text of
    // row 1 would land on the notice that was 2.
    connect(remove, &QToolButton::clicked, this, [this, index] {
        commitMessages();
        m_bloc->add(footer::removeNotice(index));
    });
    layout->addWidget(remove, 0, Qt::AlignTop);
    m_fields << text;
    m_ruleBoxes << rule;
    return line;
}

void GeneralSettingsFooterScreen::render(const FooterState &state)
{
    // Rows keep what is typed: they are made anew only when notices come or go or a rule changes.
    QList<StoreNotice> rules = state.fields.notices;
    // Only this copy loses its texts. Typing "abc" into row 0 therefore gives a list equal to
    // m_shown, and the rows stay.
    for (StoreNotice &notice : rules)
        notice.message.clear();
    if (rules == m_shown)
        return;
    // Deleted later rather than now, as the click that led here may come from a button in one of
    // these rows.
    for (QWidget *old : std::as_const(m_rowWidgets))
        old->deleteLater();
    m_rowWidgets.clear();
    m_fields.clear();
    m_ruleBoxes.clear();
    // The row layouts die with their rows, so a pointer kept here would be followed by arrangeRows
    // at the next resize.
    m_rowLayouts.clear();
    for (int index = 0; index < state.fields.notices.size(); ++index) {
        // row itself appends to the field, rule box and layout lists, so rows have to be made in
        // the order of the notices.
        QWidget *line = row(state.fields.notices[index], index);
        m_rows->addWidget(line);
        m_rowWidgets << line;
    }
    m_shown = rules;
}

QStringList GeneralSettingsFooterScreen::typedMessages() const
{
    QStringList messages;
    for (const CustomTextField *field : m_fields)
        messages << field->text();
    return messages;
}

void GeneralSettingsFooterScreen::commitMessages()
{
    // All texts are read before the first event, so a rebuild of the rows during the loop cannot
    // change what is sent.
    const QStringList messages = typedMessages();
    for (int index = 0; index < messages.size(); ++index)
        m_bloc->add(footer::changeMessage(index, messages[index]));
}

// The notice is taken by value because the coroutine still needs it after a wait. A notice without
// ids gives an empty list without asking a repository.
QCoro::Task<QList<RuleRecord>> GeneralSettingsFooterScreen::recordsOf(StoreNotice notice)
{
    if (notice.groups.isEmpty())
        co_return QList<RuleRecord>();
    // Ids of records that no longer exist are left out, and so are dropped when the rule is saved.
    if (notice.errorBased)
        co_return recordsFrom(co_await m_sources.errors->listErrorsById(notice.groups), &faultRecord);
    co_return recordsFrom(co_await m_sources.devices->listDevicesById(notice.groups), &deviceRecord);
}

QCoro::Task<> GeneralSettingsFooterScreen::editRules(int index)
{
    QPointer<GeneralSettingsFooterScreen> self(this);
    const QList<StoreNotice> notices = m_bloc->state().fields.notices;
    // An index without a notice ends the edit before the page is set busy.
    if (index < 0 || index >= notices.size())
        co_return;
    const StoreNotice notice = notices[index];
    // The page is busy only while the records load. Both the failure path and the normal path have
    // to release it before they go on, provided the page still exists.
    setBusy(true);
    QList<RuleRecord> chosen;
    try {
        chosen = co_await recordsOf(notice);
    } catch (...) {
        const std::optional<QString> detail = caughtUserMessage(u"error loading the records of a footer rule "_s);
        if (self) {
            setBusy(false);
            showErrorNotice(this, withFailureDetail(footer_texts::kRulesNotLoaded, detail));
        }
        co_return;
    }
    if (!self)
        co_return;
    setBusy(false);
    // The searches hold the repositories and not the page, so they do not depend on this while the
    // dialog is open.
    EditGroupsInputs inputs{
        .errorBased = notice.errorBased,
        .chosen = chosen,
        .searchFaults = [errors = m_sources.errors](QString text) { return searchFaults(errors, std::move(text)); },
        .searchDevices =
            [devices = m_sources.devices](QString text) { return searchDevices(devices, std::move(text)); }};
    const std::optional<NoticeRule> rule = co_await showEditGroupsDialog(this, std::move(inputs));
    if (!self || !rule)
        co_return;
    // A rule is saved at once, with every change made on the page so far.
    commitMessages();
    // The texts were sent just before, so if the new rule makes the rows anew, they are filled
    // with what was typed. The save then reads the texts from whichever fields exist by now.
    m_bloc->add(footer::changeRules(index, rule->errorBased, rule->ids));
    m_bloc->add(footer::saveWithMessages(typedMessages()));
}

// The page gets a bloc of its own, made from the store handed in.
QWidget *openFooterSettingsPage(std::shared_ptr<StoreRepository> stores, Store store, FooterRuleSources sources)
{
    return new GeneralSettingsFooterScreen(makeFooterBloc(std::move(stores), std::move(store)), std::move(sources));
}

} // namespace corvalind
