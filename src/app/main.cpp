/*
 * Starts the application and runs it until the event loop ends. The installation is prepared
 * first, because the store scope and the home screen's hooks are made from its settings; the store
 * bloc and the view are then built on that scope. An InitializationError ends the program with
 * exit code 1 before a window is shown.
 */
#include "app/app_view.h"
#include "app/first_paint_probe.h"
#include "app/startup.h"
#include "bloc/bloc_logging.h"
#include "components/app_input_filter.h"
#include "features/authentication/screens/sign_in_screen.h"
#include "features/shell/blocs/store_bloc.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Ends before the application object does.
    const std::jthread fonts = corvalind::fillFontDatabaseAside();
    // Qt derives application-specific standard paths from this name, so it is set before the
    // installation's folders are prepared.
    QApplication::setApplicationName(u"corvalind"_s);
    QApplication::setApplicationDisplayName(u"Corvalind"_s);
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    corvalind::installAppInputFilter();
    // The toolkit's own texts (standard buttons, context menus) in German as well.
    QTranslator toolkitTexts;
    if (toolkitTexts.load(QLocale(QLocale::German, QLocale::Germany), u"qtbase"_s, u"_"_s,
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&toolkitTexts);

    using namespace corvalind;
    InstallationSettings settings;
    try {
        settings = prepareInstallation(configFolderFromArguments(QApplication::arguments()));
    } catch (const InitializationError &error) {
        // Nothing is shown and nothing logged: the installation itself is incomplete.
        std::fprintf(stderr, "Initialisierungsfehler: %s\n", error.what());
        return 1;
    }
    installBlocLogging();
    const std::shared_ptr<StoreScope> scope = createStoreScope(settings);
    auto store = createStoreBloc(scope);
    auto view = createAppView(scope, store, homeScreenHooks(settings));
    // The probe is made only when its option is given; its test accepts a WelcomeScreen and turns
    // down other objects.
    if (QApplication::arguments().contains(QLatin1String(FirstPaintProbe::option)))
        new FirstPaintProbe([](QObject *painted) { return qobject_cast<WelcomeScreen *>(painted) != nullptr; });
    view->show();
    const int result = QApplication::exec();
    // The view was built on the store bloc, so it is released while that is still open. The loop's
    // result is kept across both steps as the exit code.
    view.reset();
    store->close();
    return result;
}
