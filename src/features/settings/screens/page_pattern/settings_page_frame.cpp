/*
 * Provides the common shell of the settings pages: title bar, scrolling form, save button, busy
 * overlay and the tracking of unsaved changes. Changes are found by comparing the values the
 * inputs show with a snapshot taken by settle(), so a page need not report each edit. A save runs
 * from submit() through the checks to the page's callback, and the page later reports the outcome
 * through announce(). Success takes a new snapshot, which turns the save button off again.
 */
#include "features/settings/screens/page_pattern/settings_page_frame.h"

#include "components/container_icon_button.h"
#include "components/custom_app_bar.h"
#include "components/custom_text_field.h"
#include "components/editor_page.h"
#include "components/leave_question.h"
#include "components/loading_overlay.h"
#include "components/notifications.h"
#include "widgets/page_closer.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {

SettingsPageFrame::SettingsPageFrame(SettingsPageTexts texts, QWidget *parent)
    : QWidget(parent)
    , m_texts(std::move(texts))
{
    setAutoFillBackground(true);
    setAccessibleName(m_texts.title);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_appBar = new CustomAppBar(m_texts.title);
    m_appBar->setShowBackButton(true);
    connect(m_appBar, &CustomAppBar::backPressed, this, [this] { leave(); });
    column->addWidget(m_appBar);
    leaveOnEscape(this, [this] { leave(); });

    auto *scroll = new QScrollArea;
    scroll->setObjectName(u"settingsPageScroll"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    auto *contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(30, 20, 30, 30);
    contentColumn->setSpacing(16);
    // The form has a layout of its own inside the column, so rows that a page adds later still
    // land above the save button.
    m_form = new QVBoxLayout;
    m_form->setSpacing(16);
    contentColumn->addLayout(m_form);
    m_save = new ContainerIconButton(
        {.onPressed = [this] { submit(); }, .label = m_texts.saveLabel, .saveSuffix = true, .showSaveIcon = true});
    m_save->setObjectName(u"settingsSave"_s);
    contentColumn->addWidget(m_save);
    contentColumn->addStretch(1);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);
    m_overlay = new LoadingOverlay(this);
    setUnsavedCheck(this, [this] { return hasChanges(); });
    // Strg+S does what the button would: nothing while it is not offered (no change, a save running).
    installEditorKeys(this, {.save = [this] {
                          if (m_save->isEnabled() && !m_overlay->isVisible())
                              submit();
                      }});
    // The page fills its fields in its constructor; what they show then is what is stored.
    QTimer::singleShot(0, this, [this] {
        // The zero timer fires once control is back in the event loop, after the derived
        // constructor has added its fields. A snapshot taken right here would miss them. If a save
        // has settled the page before that, its snapshot is kept.
        if (!m_settled)
            settle();
    });
}

// Also puts the field on the list that checksPass() validates. A widget added to form() directly
// is still watched for changes but not validated.
CustomTextField *SettingsPageFrame::addField(CustomTextField *field)
{
    m_form->addWidget(field);
    m_checked << field;
    return field;
}

bool SettingsPageFrame::checksPass()
{
    // Both checks run before their results are combined, so that a failing field does not keep the
    // page's own check from showing its errors too.
    const bool fields = CustomTextField::validateAll(m_checked);
    const bool own = !m_extraCheck || m_extraCheck();
    return fields && own;
}

// True means that the checks passed and the save callback, if set, was called. Whether the saving
// succeeds is reported later through announce().
bool SettingsPageFrame::submit()
{
    if (!checksPass())
        return false;
    if (m_onSave)
        m_onSave();
    return true;
}

void SettingsPageFrame::setBusy(bool busy) { m_overlay->setLoading(busy); }

void SettingsPageFrame::announce(SettingsPageStatus status, const std::optional<QString> &message, bool messageOverride)
{
    if (status == SettingsPageStatus::error)
        showSaveFailure(this, m_texts.failureName, message, messageOverride, m_texts.failureArticle);
    else if (status == SettingsPageStatus::saved) {
        // Settling first means the page counts as unchanged by the time the notice appears. After
        // an error the old snapshot stays, so the entries still count as unsaved.
        settle();
        showNotice(this, u"Gespeichert"_s, m_texts.savedText);
    }
}

void SettingsPageFrame::leave()
{
    leaveAsking(this, [this] { leavePage(this, {}); });
}

// The order matters: the value snapshot and the page's own state are both renewed before
// refreshChanges() compares them, otherwise the save button would stay enabled.
void SettingsPageFrame::settle()
{
    m_settled = shownValues();
    if (m_settleState)
        m_settleState();
    refreshChanges();
}

// Before the first snapshot nothing counts as a change. Since values are compared, not edits
// counted, typing "100" to "1001" and back to "100" leaves the page unchanged.
bool SettingsPageFrame::hasChanges() const
{
    if (!m_settled)
        return false;
    return *m_settled != shownValues() || (m_stateChanged && m_stateChanged());
}

void SettingsPageFrame::refreshChanges()
{
    // Rows a page adds later (a checklist item, an extra field) are watched from their first change on.
    watchInputs();
    m_save->setEnabled(hasChanges());
}

// For changes that no input shows, such as a picked file. `changed` tells whether there is one,
// and `settle` has to make the present state the new baseline, or the page would still count as
// changed after a save.
void SettingsPageFrame::setStateChanges(std::function<bool()> changed, std::function<void()> settle)
{
    m_stateChanged = std::move(changed);
    m_settleState = std::move(settle);
}

// Yields one entry for each input in the order findChildren() gives, so an added or removed row
// also shows up as a change. An editable combo box counts twice, by itself and by its inner line
// edit, which does not disturb the comparison of two such lists.
QStringList SettingsPageFrame::shownValues() const
{
    QStringList values;
    // The save button sits directly in the scrolled content, so its parent is the root of all form
    // inputs; moving the button into another container would narrow the search.
    const QWidget *content = m_save->parentWidget();
    for (const QWidget *input : content->findChildren<QWidget *>()) {
        if (input == m_save || m_save->isAncestorOf(input))
            continue;
        if (const auto *line = qobject_cast<const QLineEdit *>(input))
            values << line->text();
        else if (const auto *plain = qobject_cast<const QPlainTextEdit *>(input))
            values << plain->toPlainText();
        else if (const auto *rich = qobject_cast<const QTextEdit *>(input))
            values << rich->toPlainText();
        else if (const auto *box = qobject_cast<const QComboBox *>(input))
            values << box->currentText();
        else if (const auto *button = qobject_cast<const QAbstractButton *>(input); button && button->isCheckable())
            values << (button->isChecked() ? u"1"_s : u"0"_s);
    }
    return values;
}

// Called on every refresh, so it has to cope with inputs it has seen before as well as new ones.
// The types tested must match those in shownValues(): an input read there but not connected here
// would not update the save button.
void SettingsPageFrame::watchInputs()
{
    const auto refresh = [this] { refreshChanges(); };
    for (QWidget *input : m_save->parentWidget()->findChildren<QWidget *>()) {
        // Connected once: a second settle finds the inputs watched already.
        if (input->property("settingsWatched").toBool())
            continue;
        // The mark is set before the type is looked at, so labels and other plain widgets are
        // skipped the next time as well.
        input->setProperty("settingsWatched", true);
        if (auto *line = qobject_cast<QLineEdit *>(input))
            connect(line, &QLineEdit::textChanged, this, refresh);
        else if (auto *plain = qobject_cast<QPlainTextEdit *>(input))
            connect(plain, &QPlainTextEdit::textChanged, this, refresh);
        else if (auto *rich = qobject_cast<QTextEdit *>(input))
            connect(rich, &QTextEdit::textChanged, this, refresh);
        else if (auto *box = qobject_cast<QComboBox *>(input))
            connect(box, &QComboBox::currentTextChanged, this, refresh);
        else if (auto *button = qobject_cast<QAbstractButton *>(input); button && button->isCheckable())
            connect(button, &QAbstractButton::toggled, this, refresh);
    }
}

} // namespace corvalind
