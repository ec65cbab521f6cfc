// Pictures of the shared inputs for review, by hand (not a test): `field_shots <folder>` writes a form with a
// suggestion list open, then the focus ring on a button, an icon button, a switch and a field, in the light and
// the dark theme at 1000 and 700 pixels wide.
#include "components/app_input_filter.h"
#include "components/custom_text_field.h"
#include "components/theme.h"
#include "support/at_rest.h"
#include "widgets/icons.h"
#include "widgets/toggle_switch.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdio>

using namespace corvalind;
using namespace Qt::StringLiterals;

namespace {

// Stands in for a backend: answers at once with the statuses that contain the query, ignoring
// case. An empty query matches all four.
SuggestionSource statuses()
{
    // The query is taken by value, so the coroutine keeps its own copy while it runs.
    return [](QString query) -> QCoro::Task<SuggestionResult> {
        SuggestionResult result;
        for (const QString &status : {u"Angenommen"_s, u"In Arbeit"_s, u"Warten auf Teile"_s, u"Fertig"_s})
            if (status.contains(query, Qt::CaseInsensitive))
                result.items.append(status);
        co_return result;
    };
}

// Brings the window to rest before grabbing it, so that a picture does not catch it halfway
// through a change. The result of save() is not looked at.
void shoot(QWidget &window, const QString &path)
{
    corvalind::testing::atRest(window);
    window.grab().save(path);
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication, which picks its platform plugin on construction. A value
    // already set in the environment wins; otherwise the pictures are drawn offscreen without a
    // display.
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariable("QT_QPA_PLATFORM", u"offscreen"_s).toUtf8());
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: field_shots <folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    installAppInputFilter();
    // Two themes at two widths with five pictures each make twenty files. The theme is applied
    // before the windows of that round are built.
    for (const bool dark : {false, true}) {
        applyTheme(schemeFor({}, dark));
        const QString theme = dark ? u"dark"_s : u"light"_s;
        for (const int width : {1000, 700}) {
            // A fresh window for each width, destroyed at the end of the round together with its
            // children, so no focus or typed text carries over into the next pictures.
            QWidget window;
            window.resize(width, 560);
            auto *column = new QVBoxLayout(&window);
            auto *status = new CustomTextField({.label = u"Status"_s,
                                                .required = true,
                                                .showNone = true,
                                                .suggestions = statuses(),
                                                .onCreate = [] {}},
                                               &window);
            auto *name = new CustomTextField({.label = u"Name"_s}, &window);
            auto *notes = new CustomTextField(
                {.label = u"Notiz"_s, .keyboardType = CustomKeyboardType::multiline, .minHeight = 60}, &window);
            auto *row = new QHBoxLayout;
            auto *save = new QPushButton(u"Speichern"_s, &window);
            auto *icon = new QToolButton(&window);
            icon->setIcon(makeIcon(IconKind::Delete));
            auto *toggle = new ToggleSwitch(&window);
            toggle->setChecked(true);
            row->addWidget(save);
            row->addWidget(icon);
            row->addWidget(toggle);
            row->addStretch(1);
            column->addWidget(status);
            column->addWidget(name);
            column->addWidget(notes);
            column->addLayout(row);
            column->addStretch(1);
            window.show();
            window.activateWindow();
            // Without an active window the focus pictures would be meaningless, so the run stops
            // with exit code 1; files written before stay in the folder.
            if (!QTest::qWaitForWindowActive(&window))
                return 1;
            const QString size = QString::number(width);

            status->input()->setFocus(Qt::TabFocusReason);
            // All four statuses contain an "e", so the typed letter filters nothing out and the
            // list is pictured at full length. The Down key then moves within it.
            QTest::keyClicks(status->input(), u"e"_s);
            QTest::keyClick(status->input(), Qt::Key_Down);
            // The three values are filled in together, so a percent sign in the folder name is not
            // taken for a placeholder. Light at 1000 pixels gives field-list-light-1000.png.
            shoot(window, u"%1/field-list-%2-%3.png"_s.arg(folder, theme, size));

            // From here on just the focus moves, from one control to the next, with a picture
            // after each step. The Tab reason marks it as keyboard focus.
            name->input()->setFocus(Qt::TabFocusReason);
            shoot(window, u"%1/field-focus-%2-%3.png"_s.arg(folder, theme, size));
            save->setFocus(Qt::TabFocusReason);
            shoot(window, u"%1/button-focus-%2-%3.png"_s.arg(folder, theme, size));
            icon->setFocus(Qt::TabFocusReason);
            shoot(window, u"%1/icon-focus-%2-%3.png"_s.arg(folder, theme, size));
            toggle->setFocus(Qt::TabFocusReason);
            shoot(window, u"%1/switch-focus-%2-%3.png"_s.arg(folder, theme, size));
        }
    }
    return 0;
}
