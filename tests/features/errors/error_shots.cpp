// Pictures of the fault catalogue for review, by hand: `error_shots <folder>` writes the list and the editor
// in the light and the dark theme at 1600 and 700 pixels wide, over a small shop on the local server.
#include "components/custom_text_field.h"
#include "components/theme.h"
#include "features/errors/screens/add_error_screen.h"
#include "features/errors/screens/errors_screen.h"
#include "repositories/error_repository/appwrite_error_repository.h"
#include "support/await_task.h"
#include "support/shot_stage.h"
#include "support/test_server.h"
#include "support/wait_until.h"

#include <QApplication>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

// Fills a shop with 28 faults and saves twelve pictures: for each of two themes and two widths the
// list, the editor with a stored fault and the editor with an invalid new one. The widgets are
// built anew in each round, after the theme has been applied, and all rounds read the same
// repository.
int main(int argc, char **argv)
{
    // Has to run before the QApplication is constructed, since Qt chooses its platform plugin
    // there.
    preferOffscreen();
    QApplication app(argc, argv);
    const std::optional<QString> shots = shotFolder(argc, argv, "error_shots");
    if (!shots)
        return 2;
    const QString folder = *shots;
    ShotShop stage;
    auto errors = std::make_shared<AppwriteErrorRepository>(stage.scope);
    const QStringList names{
        u"Display defekt"_s, u"Akku schwach oder aufgebläht"_s,
        u"Ladebuchse"_s,     u"Kamera hinten"_s,
        u"Kamera vorne"_s,   u"Lautsprecher"_s,
        u"Mikrofon"_s,       u"Wasserschaden – Reinigung und Prüfung aller Platinen, Stecker und Kontakte im Gerät"_s,
        u"Backcover"_s,      u"Software"_s,
        u"Face ID"_s,        u"Vibrationsmotor"_s,
        u"Home-Button"_s,    u"SIM-Leser"_s,
        u"Displayglas"_s,    u"Datenrettung"_s,
        u"Platine"_s,        u"Lautstärketasten"_s};
    Error stored;
    // The 18 names cover indexes 1 to 18; from i = 18 on the fallback takes over with "Sonstiges
    // 19" up to "Sonstiges 28".
    for (int i = 0; i < 28; ++i) {
        Error error;
        error.index = i + 1;
        error.name = i < names.size() ? names[i] : u"Sonstiges %1"_s.arg(i + 1);
        // Spreads the counts between 0 and 22 without randomness, so each run shows the same
        // numbers: i = 3 gives 21, i = 4 gives 5.
        error.timesUsed = (i * 7) % 23;
        error = await(errors->createError(error));
        // Keeps the second fault as the repository returned it, for the editor picture.
        if (i == 1)
            stored = error;
    }

    for (const bool dark : {false, true}) {
        applyTheme(schemeFor({}, dark));
        const QString theme = dark ? u"dark"_s : u"light"_s;
        for (const int width : {1600, 700}) {
            auto bloc = std::make_shared<ErrorBloc>(errors);
            ErrorsScreen list(bloc, {.environment = {.isAdmin = [] { return true; }}});
            list.resize(width, 900);
            list.show();
            bloc->add(error_list::LoadError{});
            waitUntil([&] { return bloc->isIdle() && bloc->state().status == ErrorStatus::loaded; });
            // The first call fills folder and theme, the second the width, as in
            // error-list-dark-700.png.
            saveShot(list, u"%1/error-list-%2-%3.png"_s.arg(folder, theme).arg(width));
            list.hide();

            AddErrorScreen editor(std::make_shared<AddErrorBloc>(stored, errors), {});
            editor.resize(width, 700);
            editor.show();
            saveShot(editor, u"%1/error-editor-%2-%3.png"_s.arg(folder, theme).arg(width));
            editor.hide();

            // A new fault whose save was refused by the field checks.
            AddErrorScreen empty(std::make_shared<AddErrorBloc>(std::nullopt, errors), {});
            empty.resize(width, 700);
            empty.show();
            empty.nameField()->setText(u"   "_s);
            // The name is only spaces, so nothing is stored and the lists of later rounds still
            // show 28 faults.
            empty.save();
            saveShot(empty, u"%1/error-editor-checks-%2-%3.png"_s.arg(folder, theme).arg(width));
        }
    }
    return 0;
}
