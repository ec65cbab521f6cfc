/*
 * Lets the user pick the faults or devices a footer notice depends on and returns the choice as a
 * NoticeRule. Each category has its own list and search field; the radio buttons set m_errorBased,
 * and showCategory then updates the texts, the visible search and the tiles. A picked suggestion
 * and a clicked tile both end in choose, which changes the list and draws the tiles again.
 * showEditGroupsDialog wraps the form in a window and waits until it is saved or cancelled.
 */
#include "features/settings/dialogs/footer/edit_groups_dialog.h"

#include "components/container_icon_button.h"
#include "components/custom_dialog.h"
#include "components/custom_text_field.h"
#include "features/settings/screens/page_pattern/settings_form_parts.h"
#include "widgets/icons.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

// In pixels; a window must be wider than this for two columns of tiles, so 600 still gives one and
// 601 gives two.
constexpr int kWideWindow = 600;

// Packs a record into the QVariant that the text field hands around. recordOf reads the same three
// keys, so both must change together; a missing key would come back as an empty string.
QVariant recordItem(const RuleRecord &record)
{
    return QVariantMap{{u"id"_s, record.id}, {u"tile"_s, record.tile}, {u"suggestion"_s, record.suggestion}};
}

RuleRecord recordOf(const QVariant &item)
{
    const QVariantMap map = item.toMap();
    return {map.value(u"id"_s).toString(), map.value(u"tile"_s).toString(), map.value(u"suggestion"_s).toString()};
}

// Takes the search function and the text by value, so both live in the coroutine's frame while the
// search is awaited.
QCoro::Task<SuggestionResult> suggestionsOf(RuleSearch search, QString text)
{
    SuggestionResult result;
    // An empty std::function would throw when called; without a search there are simply no
    // suggestions.
    if (!search)
        co_return result;
    const QList<RuleRecord> found = co_await search(std::move(text));
    for (const RuleRecord &record : found)
        result.items << recordItem(record);
    result.total = int(result.items.size());
    co_return result;
}

} // namespace

// The chosen records go into the list of the starting category, and the other list starts without
// them. The inputs are used up piece by piece: the two search functions are moved into their
// fields further down.
EditGroupsDialog::EditGroupsDialog(EditGroupsInputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_errorBased(inputs.errorBased)
{
    (m_errorBased ? m_faults : m_devices) = inputs.chosen;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(10);
    auto *top = new QHBoxLayout;
    top->addWidget(settingsHeading(u"Regeln bearbeiten"_s), 1);
    auto *close = new QToolButton;
    close->setIcon(makeIcon(IconKind::Close));
    close->setAutoRaise(true);
    close->setToolTip(u"Schließen"_s);
    close->setAccessibleName(u"Schließen"_s);
    connect(close, &QToolButton::clicked, this, &EditGroupsDialog::cancelled);
    top->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(top);
    column->addWidget(
        settingsHint(u"Bearbeiten Sie hier die Regeln, nach denen der Hinweistext angezeigt werden soll.\n"
                     u"(Geben Sie keine Geräte / Fehler an, wird der Text immer angezeigt)"_s));
    column->addWidget(settingsHeading(u"Kategorie:"_s));
    column->addWidget(settingsHint(u"Wählen Sie hier aus, ob die Fußzeile abhängig von bestimmten Fehlern oder "
                                   u"abhängig von bestimmten Geräten angezeigt werden soll."_s));
    m_faultBased = new QRadioButton(u"Fehlerabhängig"_s);
    m_deviceBased = new QRadioButton(u"Geräteabhängig"_s);
    auto *choices = new QButtonGroup(this);
    choices->addButton(m_faultBased);
    choices->addButton(m_deviceBased);
    (m_errorBased ? m_faultBased : m_deviceBased)->setChecked(true);
    // One connection serves both buttons, because the exclusive group unticks this one when the
    // other is picked. It is made after the starting button is checked, as showCategory would
    // otherwise run before the heading, hint and search fields exist.
    connect(m_faultBased, &QRadioButton::toggled, this, [this](bool on) {
        m_errorBased = on;
        showCategory();
    });
    auto *radios = new QHBoxLayout;
    radios->addWidget(m_faultBased);
    radios->addWidget(m_deviceBased);
    radios->addStretch(1);
    column->addLayout(radios);
    m_heading = settingsHeading(QString());
    column->addWidget(m_heading);
    m_hint = settingsHint(QString());
    column->addWidget(m_hint);
    m_tiles = new QGridLayout;
    column->addLayout(m_tiles);
    m_faultSearch = makeSearch(u"Fehler"_s, std::move(inputs.searchFaults));
    column->addWidget(m_faultSearch);
    m_deviceSearch = makeSearch(u"Gerät"_s, std::move(inputs.searchDevices));
    column->addWidget(m_deviceSearch);
    // The rule is put together at the moment of the press, so it holds the category and records as
    // they are then.
    m_save = new ContainerIconButton({.onPressed = [this] { Q_EMIT saved(rule()); },
                                      .label = u"Regeln"_s,
                                      .saveSuffix = true,
                                      .showSaveIcon = true,
                                      .expand = false});
    m_save->setObjectName(u"rulesSave"_s);
    column->addWidget(m_save, 0, Qt::AlignLeft);
    showCategory();
}

// Both search fields work alike and differ only in label and search function. A selection goes to
// choose, so picking a record that is already in the list takes it out again.
CustomTextField *EditGroupsDialog::makeSearch(const QString &label, RuleSearch search)
{
    return new CustomTextField(
        {.label = label,
         .suggestions = [search = std::move(search)](QString text) { return suggestionsOf(search, std::move(text)); },
         .onSelected =
             [this](std::optional<QVariant> item) {
                 // The field can also report that nothing is selected; the list is left as it is
                 // then.
                 if (item)
                     choose(recordOf(*item));
             },
         .itemText = [](const QVariant &item) { return recordOf(item).suggestion; }});
}

CustomTextField *EditGroupsDialog::searchField() const { return m_errorBased ? m_faultSearch : m_deviceSearch; }

// Brings the form in line with m_errorBased. Neither list is cleared, so records picked under one
// category are still held after switching to the other and back.
void EditGroupsDialog::showCategory()
{
    const QString kind = m_errorBased ? u"Fehler"_s : u"Geräte"_s;
    m_heading->setText(m_errorBased ? u"Fehler:"_s : u"Geräte"_s);
    m_hint->setText(u"Wählen Sie hier aus, für welche "_s + kind + u" die Fußzeile angezeigt werden soll."_s);
    m_faultSearch->setVisible(m_errorBased);
    m_deviceSearch->setVisible(!m_errorBased);
    renderTiles();
}

// Toggles a record by its id: with 1 and 2 in the list, choosing 2 leaves 1, and choosing 2 again
// appends it at the end. Tiles use the same call to remove their record.
void EditGroupsDialog::choose(const RuleRecord &record)
{
    QList<RuleRecord> &list = chosen();
    const auto found = std::find_if(list.begin(), list.end(),
                                    [&record](const RuleRecord &held) { return held.id == record.id; });
    if (found == list.end())
        list << record;
    else
        list.erase(found);
    renderTiles();
}

void EditGroupsDialog::renderTiles()
{
    // The call may come from the click of one of these tiles, and deleting it at once would
    // destroy the sender during its own signal. deleteLater puts that off until the event loop
    // runs again.
    for (QWidget *tile : std::as_const(m_tileWidgets))
        tile->deleteLater();
    m_tileWidgets.clear();
    // Measured anew at each drawing. During construction without a parent, window() is this widget
    // itself and not yet the dialog.
    const int columns = window() && window()->width() > kWideWindow ? 2 : 1;
    const QList<RuleRecord> &list = chosen();
    for (int index = 0; index < list.size(); ++index) {
        auto *tile = new QToolButton;
        tile->setText(list[index].tile);
        tile->setIcon(makeIcon(IconKind::Delete, Qt::red));
        tile->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // Mirrors the button so that the delete icon stands to the right of the text.
        tile->setLayoutDirection(Qt::RightToLeft);
        tile->setAccessibleName(list[index].tile);
        // The handler holds its own copy of the record, because a reference into the list would
        // not survive the erase in choose.
        connect(tile, &QToolButton::clicked, this, [this, record = list[index]] { choose(record); });
        // Fills row by row: with two columns, index 3 lands in row 1, column 1.
        m_tiles->addWidget(tile, index / columns, index % columns);
        m_tileWidgets << tile;
    }
}

QStringList EditGroupsDialog::tileTexts() const
{
    QStringList texts;
    for (const RuleRecord &record : chosen())
        texts << record.tile;
    return texts;
}

// With nothing chosen the ids stay empty, which the hint at the top of the form describes as a
// text that is always shown.
NoticeRule EditGroupsDialog::rule() const
{
    NoticeRule made{.errorBased = m_errorBased, .ids = {}};
    for (const RuleRecord &record : chosen())
        made.ids << record.id;
    return made;
}

QCoro::Task<std::optional<NoticeRule>> showEditGroupsDialog(QWidget *context, EditGroupsInputs inputs)
{
    auto *content = new EditGroupsDialog(std::move(inputs));
    auto *dialog = new DialogWindow(context, new CustomDialog(content), 700);
    // Shared by the saved handler and this coroutine; it stays empty when the dialog is cancelled.
    auto result = std::make_shared<std::optional<NoticeRule>>();
    QObject::connect(content, &EditGroupsDialog::saved, dialog, [dialog, result](const NoticeRule &rule) {
        *result = rule;
        // Comes after the assignment, since closing can resume the coroutine that returns the
        // result.
        dialog->accept();
    });
    QObject::connect(content, &EditGroupsDialog::cancelled, dialog, &QDialog::reject);
    co_await runDialog(dialog);
    co_return *result;
}

} // namespace corvalind
