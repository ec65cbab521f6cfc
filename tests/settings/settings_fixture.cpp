/*
 * Opens one settings page over a freshly loaded store and drives it as a user would, by key
 * presses and clicks. A test first writes the store, then calls openEntry, finds fields with
 * fieldOf, fills them with typeInto, and ends with saveAndWait or pressAndWait. Both of these rest
 * on noticesAfter, which watches the whole application for notification bars being shown. The
 * window and the repository are shared by the methods of the fixture and last until the next
 * openEntry or the end of the test.
 */
#include "settings/settings_fixture.h"

#include "components/container_icon_button.h"
#include "components/custom_text_field.h"
#include "features/settings/screens/general_settings_entries.h"
#include "support/await_task.h"
#include "support/screen_probes.h"
#include "support/wait_until.h"
#include "widgets/notification_bar.h"
#include "widgets/page_stack.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace corvalind::testing {

void SettingsPageTest::SetUp()
{
    // The base goes first, because writeStore and scope() come from it.
    StoreTest::SetUp();
    // A shop whose data is complete, as the first-run wizard leaves it: the shop data page requires it all.
    writeStore({{"storeName", "Werkstatt 4"},
                {"street", "Lindenallee 12"},
                {"plz", "10115"},
                {"city", "Berlin"},
                {"telephoneNumber", "030 987654"},
                {"email", "werkstatt4@example.org"},
                {"jobOffset", 40},
                {"vatFree", false}});
    m_stores = std::make_shared<AppwriteStoreRepository>(scope());
}

// Torn down in the reverse order of use: the window goes before the repository and the scope that
// its page was given.
void SettingsPageTest::TearDown()
{
    m_window.reset();
    m_stores.reset();
    StoreTest::TearDown();
}

// Throws when no store comes back, which ends the test there instead of opening a page over empty
// data.
Store SettingsPageTest::loadStore()
{
    const std::optional<Store> store = await(m_stores->getCurrentStore());
    if (!store)
        throw std::runtime_error("the shop's store did not load");
    return *store;
}

// The store is loaded anew on every call, so whatever writeStore put there before is what the page
// shows. The text has to match an entry exactly, and an unknown one gives null.
QWidget *SettingsPageTest::openEntry(const QString &text)
{
    const Store store = loadStore();
    for (const GeneralSettingsEntry &entry : generalSettingsEntries()) {
        if (entry.text != text)
            continue;
        // This destroys the window of an earlier call, so pages returned before must no longer be
        // used.
        m_window = std::make_unique<PageStack>();
        // An empty root lies under the page, so that leaving the page has something to go back to.
        m_window->setRoot(new QWidget);
        m_window->resize(900, 900);
        QWidget *page = entry.open({.stores = m_stores,
                                    .store = store,
                                    .scope = scope(),
                                    .smtpTestMail = m_testMail,
                                    .webAddress = m_webAddress,
                                    .pickFile = m_pickFile});
        m_window->pushPage(page);
        m_window->show();
        // As the application does before the user's first click: the page settles what it shows as stored.
        QCoreApplication::processEvents();
        return page;
    }
    return nullptr;
}

QString SettingsPageTest::saveAndWait(QWidget *page)
{
    // A change sent to the page's state holder counts once the state holder has taken it.
    auto *save = page->findChild<QWidget *>(QStringLiteral("settingsSave"));
    // A button that stays disabled for five seconds is reported as text instead of a notice, so a
    // failed comparison prints the reason. A page without the button falls through to
    // pressAndWait, which names it.
    if (save && !waitUntil([save] { return save->isEnabled(); }, 5000))
        return QStringLiteral("\"Speichern\" is not offered: the page holds no change");
    return pressAndWait(page, QStringLiteral("settingsSave"));
}

QString SettingsPageTest::pressAndWait(QWidget *page, const QString &buttonName)
{
    auto *button = page->findChild<ContainerIconButton *>(buttonName);
    if (!button)
        return QStringLiteral("no button ") + buttonName;
    const QStringList shown = noticesAfter([&] { QTest::mouseClick(button, Qt::LeftButton); }, 1);
    // An empty string means that no notice appeared before the wait ended.
    return shown.isEmpty() ? QString() : shown.front();
}

namespace {

// Records every notice as it is shown, so one replaced by the next a moment later is still seen.
class NoticeRecorder : public QObject
{
public:
    QStringList shown;

protected:
    // Installed on the application, the filter sees the events of all its widgets, so no bar has
    // to be known beforehand. The text is read at the moment of showing, and false lets the event
    // go on to its target.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto *bar = qobject_cast<NotificationBar *>(watched))
                shown << bar->title() + QStringLiteral(": ") + bar->message();
        }
        return false;
    }
};

} // namespace

QStringList SettingsPageTest::noticesAfter(const std::function<void()> &action, int count)
{
    NoticeRecorder recorder;
    // The filter has to be in place before the action runs, since a notice may appear while it is
    // still running.
    qApp->installEventFilter(&recorder);
    action();
    // The list can be shorter than count if the wait runs out, so callers check it before taking
    // an entry.
    waitUntil([&] { return recorder.shown.size() >= count; });
    qApp->removeEventFilter(&recorder);
    return recorder.shown;
}

// Gives the first field whose label matches exactly, or null if the page has none.
CustomTextField *fieldOf(const QWidget *page, const QString &label)
{
    for (CustomTextField *field : page->findChildren<CustomTextField *>()) {
        if (field->options().label == label)
            return field;
    }
    return nullptr;
}

namespace {

// Each character as a key press that carries it, so umlauts are typed like any other letter.
void typeCharacters(QWidget *input, const QString &text)
{
    for (const QChar character : text) {
        // The input inserts the text the event carries, so the key code matters only for a line
        // break. sendEvent delivers at once, and the text is in the field when the loop ends.
        const int key = character == u'\n' ? int(Qt::Key_Return) : int(Qt::Key_unknown);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(character));
        QApplication::sendEvent(input, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(character));
        QApplication::sendEvent(input, &release);
    }
}

} // namespace

void typeInto(CustomTextField *field, const QString &text)
{
    if (QLineEdit *line = field->lineEdit()) {
        line->selectAll();
        // The old text is deleted explicitly, because an empty new text sends no key press that
        // would replace the selection.
        line->del();
        typeCharacters(line, text);
        return;
    }
    // A field without a line edit is taken as multi-line. If its input is not a QPlainTextEdit
    // either, nothing is typed.
    if (auto *multi = qobject_cast<QPlainTextEdit *>(field->input())) {
        multi->selectAll();
        multi->textCursor().removeSelectedText();
        typeCharacters(multi, text);
    }
}

} // namespace corvalind::testing
