// The shared dialog frame on an X server of its own at 1280×800 pixels with a window manager (openbox), worked
// with real mouse and keyboard (xdotool): the delivery entry's product form and the estimate editor are drawn whole
// with their buttons on screen, a click beside a dialog holding something typed asks before the typing goes, and
// the second click of a double click on a dialog's button never reaches the window underneath. The product form
// works against the local server. With CORVALIND_SHOTS_DIR set, the screen with each dialog is also written there
// as a PNG file to look at.

#include "../components/x_session.h"
#include "components/container_icon_button.h"
#include "components/custom_dialog.h"
#include "components/custom_text_field.h"
#include "components/leave_question.h"
#include "features/inventory/dialogs/part_form_dialog.h"
#include "features/inventory/inventory_fixture.h"
#include "features/job_editor/dialogs/kva/kva_dialog.h"
#include "features/job_editor/kva_dialog_fixture.h"

#include <QDir>
#include <QGuiApplication>
#include <QLocale>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QStyleHints>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <optional>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

constexpr QSize kScreen(1280, 800);
constexpr int kWaitMs = 60000;

// What lies under the dialogs: it notes every press and double click that reaches it, as a list whose rows open a
// page on a click would act on them.
class Underneath : public QWidget
{
public:
    int presses = 0;
    int doubleClicks = 0;
    QPoint lastPress;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        ++presses;
        lastPress = event->globalPosition().toPoint();
    }
    void mouseDoubleClickEvent(QMouseEvent *) override { ++doubleClicks; }
};

enum class Dialog { Delivery, Estimate, EstimateWithGroups };

std::string dialogName(Dialog dialog)
{
    switch (dialog) {
    case Dialog::Delivery:
        return "Delivery";
    case Dialog::Estimate:
        return "Estimate";
    case Dialog::EstimateWithGroups:
        return "EstimateWithGroups";
    }
    return {};
}

// An estimate of five required groups with alternatives and two optional ones: taller than the screen.
Kva estimateWithGroups()
{
    Kva kva;
    kva.id = u"kva-1"_s;
    kva.version = 1;
    for (int group = 1; group <= 5; ++group)
        kva.requiredPositions.append({{u"Reparatur %1 Original"_s.arg(group), 120.0 + group, 150.0, false},
                                      {u"Reparatur %1 Nachbau"_s.arg(group), 80.0 + group, std::nullopt, false}});
    kva.optionalPositions = {{{u"Panzerglas"_s, 19.9, 24.9, false}}, {{u"Hülle"_s, 14.9, std::nullopt, false}}};
    return kva;
}

// Each dialog opened over a window as large as the application's, as the pages open them; its window and its answer.
class DialogsOnScreen : public InventoryTest
{
protected:
    void SetUp() override
    {
        InventoryTest::SetUp();
        if (!realInputSession().startFailure.isEmpty())
            FAIL() << realInputSession().startFailure.toStdString();
        if (!realInputSession().unavailable.isEmpty())
            GTEST_SKIP() << realInputSession().unavailable.toStdString();
        m_host = std::make_unique<QWidget>();
        m_host->setWindowTitle(u"Werkstatt"_s);
        auto *column = new QVBoxLayout(m_host.get());
        column->setContentsMargins(0, 0, 0, 0);
        m_underneath = new Underneath;
        m_underneath->setAutoFillBackground(true);
        QPalette white = m_underneath->palette();
        white.setColor(QPalette::Window, Qt::white);
        m_underneath->setPalette(white);
        column->addWidget(m_underneath);
        // A main window whose page needs more height than the screen has: the window manager cannot shrink it,
        // so the window reaches below the screen's edge.
        const QSize host(kScreen.width(), kScreen.height() + 100);
        m_host->setMinimumSize(host);
        m_host->resize(host);
        ASSERT_TRUE(XSession::bringToFront(m_host.get(), kWaitMs));
    }
    void TearDown() override
    {
        // A dialog a failed test left open would block the next one.
        while (auto *open = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            open->reject();
            QApplication::processEvents();
        }
        m_delivery.reset();
        m_estimate.reset();
        m_host.reset();
        InventoryTest::TearDown();
    }

    // Opens the dialog (the product form with a complete new product when `filled`) and waits until the window
    // manager has put it in its place.
    DialogWindow *open(Dialog dialog, bool filled)
    {
        if (dialog == Dialog::Delivery) {
            std::optional<PartFormResult> entry;
            if (filled)
                entry = PartFormResult{product(u"A-1"_s, u"Akku Premium"_s), 2, {}};
            m_delivery.emplace(showPartInfoDialog(
                m_host.get(), {.taxes = m_taxes, .devices = m_devices, .parts = m_parts}, std::move(entry)));
        } else {
            KVADialogInputs inputs;
            if (dialog == Dialog::EstimateWithGroups) {
                inputs.kva = estimateWithGroups();
                inputs.advancedKva = true;
            }
            m_estimate.emplace(showKVADialog(m_host.get(), std::move(inputs)));
        }
        DialogWindow *window = topDialog();
        if (!window || !QTest::qWaitForWindowExposed(window, kWaitMs) ||
            !XSession::standsStill(window->panel(), kWaitMs))
            return nullptr;
        m_windowId = window->winId();
        return window;
    }

    bool finished() const { return (m_delivery && m_delivery->isReady()) || (m_estimate && m_estimate->isReady()); }
    // Whether the dialog closed with what was entered (product added, estimate saved).
    bool saved()
    {
        if (m_delivery)
            return QCoro::waitFor(*m_delivery).has_value();
        return m_estimate && QCoro::waitFor(*m_estimate).action == KVADialogResult::Action::saved;
    }

    // Where the user types first: the product's name, the estimate's description.
    static QWidget *firstInput(DialogWindow *window)
    {
        if (auto *estimate = window->findChild<KVADialog *>())
            return estimate->descriptionField()->input();
        auto *field = window->content()->findChild<CustomTextField *>();
        return field ? field->input() : nullptr;
    }
    static QWidget *saveButton(DialogWindow *window)
    {
        return window->findChild<ContainerIconButton *>(window->findChild<KVADialog *>() ? u"saveButton"_s
                                                                                         : u"submit"_s);
    }
    static QRect onScreen(const QWidget *widget) { return {widget->mapToGlobal(QPoint(0, 0)), widget->size()}; }
    // Whether the whole of `widget` is drawn (no part cut off by the dialog's frame) and on the screen.
    static bool wholeOnScreen(const QWidget *widget)
    {
        return widget->isVisible() && widget->visibleRegion() == QRegion(widget->rect()) &&
            widget->screen()->availableGeometry().contains(onScreen(widget));
    }
    // A point on the barrier beside the dialog, in the dialog window's coordinates.
    static QPoint beside(const DialogWindow *window)
    {
        const QRect panel = window->panel()->geometry();
        return {std::max(panel.left() - 16, 2), panel.top() + 16};
    }

    // Clicks into `input` and types `text`; true once the input holds it.
    static bool typeInto(QWidget *input, const QString &text)
    {
        if (!XSession::click(input) || !waitUntil([input] { return input->hasFocus(); }, kWaitMs))
            return false;
        return XSession::type(text) && waitUntil([&] { return shownText(input).contains(text); }, kWaitMs);
    }
    static QString shownText(const QWidget *input)
    {
        const QVariant text = input->property("text");
        return text.isValid() ? text.toString() : input->property("plainText").toString();
    }

    // The question before typing is thrown away, once it is on top of `window`.
    static DialogWindow *question(const DialogWindow *window)
    {
        DialogWindow *asked = topDialog(window);
        auto *content = asked ? asked->findChild<components::QuestionDialog *>() : nullptr;
        if (!content || content->heading() != leave_question::kHeading)
            return nullptr;
        return QTest::qWaitForWindowExposed(asked, kWaitMs) && XSession::standsStill(asked->panel(), kWaitMs) ? asked
                                                                                                              : nullptr;
    }

    static void saveShot(const QString &name)
    {
        const QString folder = qEnvironmentVariable("CORVALIND_SHOTS_DIR");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(folder + u"/"_s + name + u".png"_s));
    }

    std::unique_ptr<QWidget> m_host;
    Underneath *m_underneath = nullptr;
    std::optional<QCoro::Task<std::optional<PartFormResult>>> m_delivery;
    std::optional<QCoro::Task<KVADialogResult>> m_estimate;
    WId m_windowId = 0;
};

class DrawnWhole
    : public DialogsOnScreen
    , public ::testing::WithParamInterface<Dialog>
{ };

// The frame as the X server draws it holds the content at its full height (scrolling inside when that is taller
// than the screen), each field can be brought into sight on the screen, and the saving button is in sight as the
// dialog opens: a click on its lower edge saves.
TEST_P(DrawnWhole, EveryFieldAndTheSavingButtonOnScreen)
{
    DialogWindow *window = open(GetParam(), true);
    ASSERT_NE(window, nullptr) << "the dialog did not open";
    const QRect screen = window->screen()->availableGeometry();
    ASSERT_EQ(screen.size(), kScreen) << "the window manager reserves no room here";
    saveShot(QString::fromStdString(dialogName(GetParam())));
    // The barrier beside the frame dims the white window underneath, as the X server draws it: a see-through
    // window without a compositor would come out black there.
    const QPoint barrier = window->mapToGlobal(beside(window));
    int lightness = 0;
    EXPECT_TRUE(waitUntil(
        [&] {
            lightness = window->screen()->grabWindow(0).toImage().pixelColor(barrier).lightness();
            return lightness > 80 && lightness < 160;
        },
        5000))
        << "the barrier's lightness is " << lightness;

    const std::optional<XSession::DrawnWindow> drawn = XSession::drawnWindow(m_windowId);
    ASSERT_TRUE(drawn.has_value());
    EXPECT_TRUE(drawn->viewable);
    EXPECT_TRUE(screen.contains(drawn->geometry)) << "the window reaches beyond the screen";
    const QRect panel = onScreen(window->panel());
    EXPECT_TRUE(drawn->geometry.contains(panel)) << "the frame lies outside the window the X server draws";
    EXPECT_GE(panel.height(), 200) << "a strip, not a dialog";

    QWidget *content = window->content();
    const int wanted = content->hasHeightForWidth() ? content->heightForWidth(content->width())
                                                    : content->sizeHint().height();
    EXPECT_GE(content->height(), wanted) << "the content is squeezed into less than it needs";

    QWidget *save = saveButton(window);
    ASSERT_NE(save, nullptr);
    EXPECT_TRUE(wholeOnScreen(save)) << "the saving button is cut off";

    auto *scroll = window->findChild<QScrollArea *>(u"dialogScroll"_s);
    ASSERT_NE(scroll, nullptr);
    const QList<CustomTextField *> fields = content->findChildren<CustomTextField *>();
    ASSERT_GE(fields.size(), 2);
    for (CustomTextField *field : fields) {
        if (!field->isVisibleTo(content))
            continue;
        scroll->ensureWidgetVisible(field, 0, 0);
        EXPECT_TRUE(wholeOnScreen(field)) << field->labelRowText().toStdString() << " cannot be brought into sight";
    }
    scroll->ensureWidgetVisible(fields.first(), 0, 0);
    EXPECT_TRUE(wholeOnScreen(save)) << "scrolling moved the saving button";

    ASSERT_TRUE(XSession::click(save, QPoint(save->width() / 2, save->height() - 3)));
    ASSERT_TRUE(waitUntil([&] { return finished(); }, kWaitMs)) << "the click did nothing";
    EXPECT_TRUE(saved()) << "the click on the button's lower edge closed the dialog without saving";
}

INSTANTIATE_TEST_SUITE_P(At1280x800, DrawnWhole,
                         ::testing::Values(Dialog::Delivery, Dialog::Estimate, Dialog::EstimateWithGroups),
                         [](const auto &param) { return dialogName(param.param); });

struct BesideCase
{
    Dialog dialog;
    bool typed;
};

class ClickBeside
    : public DialogsOnScreen
    , public ::testing::WithParamInterface<BesideCase>
{ };

// With something typed, a click beside the dialog asks; "Weiter bearbeiten" keeps the typing in its field and the
// dialog open, "Verwerfen" closes it. With nothing typed the click closes the dialog at once.
TEST_P(ClickBeside, AsksBeforeTheTypingGoes)
{
    const BesideCase param = GetParam();
    QPointer<DialogWindow> window = open(param.dialog, false);
    ASSERT_NE(window, nullptr) << "the dialog did not open";
    QWidget *input = firstInput(window);
    ASSERT_NE(input, nullptr);
    const QString typed = u"Akku 1"_s;
    if (param.typed) {
        ASSERT_TRUE(typeInto(input, typed)) << "the field took no typing";
        ASSERT_TRUE(window && window->isVisible()) << "the click into the field closed the dialog";
    }

    ASSERT_TRUE(XSession::click(window, beside(window)));
    if (!param.typed) {
        ASSERT_TRUE(waitUntil([&] { return finished(); }, kWaitMs)) << "the click beside kept the dialog";
        EXPECT_FALSE(saved());
        return;
    }
    DialogWindow *asked = question(window);
    ASSERT_NE(asked, nullptr) << "no question before the typing goes";
    EXPECT_FALSE(finished());
    ASSERT_TRUE(XSession::click(asked->findChild<ContainerIconButton *>(u"cancelButton"_s)));
    ASSERT_TRUE(waitUntil([&] { return !asked->isVisible(); }, kWaitMs));
    ASSERT_TRUE(window && window->isVisible());
    EXPECT_FALSE(finished());
    EXPECT_EQ(shownText(input), typed);
    EXPECT_TRUE(waitUntil([&] { return input->hasFocus(); }, kWaitMs)) << "the field did not get the keyboard back";

    ASSERT_TRUE(XSession::click(window, beside(window)));
    asked = question(window);
    ASSERT_NE(asked, nullptr) << "no question the second time";
    ASSERT_TRUE(XSession::click(asked->findChild<ContainerIconButton *>(u"discardButton"_s)));
    ASSERT_TRUE(waitUntil([&] { return finished(); }, kWaitMs)) << "\"Verwerfen\" kept the dialog";
    EXPECT_FALSE(saved());
}

INSTANTIATE_TEST_SUITE_P(Dialogs, ClickBeside,
                         ::testing::Values(BesideCase{Dialog::Delivery, true}, BesideCase{Dialog::Delivery, false},
                                           BesideCase{Dialog::Estimate, true}, BesideCase{Dialog::Estimate, false}),
                         [](const auto &param) {
                             return dialogName(param.param.dialog) + (param.param.typed ? "Typed" : "Untouched");
                         });

class DoubleClick
    : public DialogsOnScreen
    , public ::testing::WithParamInterface<Dialog>
{
protected:
    void SetUp() override
    {
        DialogsOnScreen::SetUp();
        // Long enough that the second click counts as the first one's double click however slowly the machine
        // turns; the dialog must keep it for the whole interval.
        m_interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(10000);
    }
    void TearDown() override
    {
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(m_interval);
        DialogsOnScreen::TearDown();
    }

    int m_interval = 0;
};

// The first click saves and closes the dialog; the second, once the dialog is gone from the screen, finds the
// window underneath where the button was, and must not act there.
TEST_P(DoubleClick, TheSecondClickOnSavingDoesNotReachTheWindowUnderneath)
{
    DialogWindow *window = open(GetParam(), true);
    ASSERT_NE(window, nullptr) << "the dialog did not open";
    QWidget *save = saveButton(window);
    ASSERT_NE(save, nullptr);
    const QPoint button = save->mapToGlobal(save->rect().center());
    ASSERT_TRUE(XSession::click(save));
    ASSERT_TRUE(waitUntil([&] { return finished(); }, kWaitMs)) << "the first click did not close the dialog";
    EXPECT_TRUE(saved());
    ASSERT_TRUE(waitUntil(
        [&] {
            const std::optional<XSession::DrawnWindow> drawn = XSession::drawnWindow(m_windowId);
            return !drawn || !drawn->viewable;
        },
        kWaitMs))
        << "the dialog stays on the screen";
    ASSERT_TRUE(XSession::click(m_underneath, m_underneath->mapFromGlobal(button)));

    // A later click elsewhere arrives after everything the double click sent.
    const QPoint elsewhere(8, 8);
    ASSERT_TRUE(XSession::click(m_underneath, elsewhere));
    ASSERT_TRUE(waitUntil([&] { return m_underneath->lastPress == m_underneath->mapToGlobal(elsewhere); }, kWaitMs));
    EXPECT_EQ(m_underneath->presses, 1) << "the second click reached the window underneath";
    EXPECT_EQ(m_underneath->doubleClicks, 0);
}

INSTANTIATE_TEST_SUITE_P(Dialogs, DoubleClick, ::testing::Values(Dialog::Delivery, Dialog::Estimate),
                         [](const auto &param) { return dialogName(param.param); });

} // namespace

int main(int argc, char **argv)
{
    return runRealInputTests(
        argc, argv, [] { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }, kScreen);
}
