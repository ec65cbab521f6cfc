// Pictures of the CSV import wizard and the catalogue pages for review, by hand: `catalogue_shots <folder>`
// writes them in the light and the dark theme over a small shop on the local server.
#include "components/custom_dialog.h"
#include "components/theme.h"
#include "features/csv_import/screens/csv_import_screen.h"
#include "features/devices/screens/devices_screen.h"
#include "features/statuses/screens/status_screen.h"
#include "repositories/customer_repository/appwrite_customer_repository.h"
#include "repositories/customer_repository/models/customer.h"
#include "repositories/device_repository/appwrite_device_repository.h"
#include "repositories/file_handling_repository/appwrite_file_handling_repository.h"
#include "support/await_task.h"
#include "support/shot_stage.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

// A customer export as an older tool writes it: Latin-1, semicolons, a quoted address with a line break.
QByteArray customerFile()
{
    // The literal is UTF-8 and toLatin1 turns it into single bytes, so "ü" goes from C3 BC to FC.
    // The quoted line break makes five text lines out of a header and three records.
    return QString::fromUtf8(
               "Kundennummer;Anrede;Titel;Vorname;Nachname;Firma;Straße;PLZ;Stadt;Email;Mobil;Telefon\r\n"
               "007;Frau;;Jürgen;Groß;;Hauptstraße 1;01067;Dresden;j.gross@example.com;0171 2345678;\r\n"
               "0815;Herr;Dr.;Max;Müller;Müller & Söhne GmbH;\"Werkstraße 5\r\nHinterhof\";09111;Chemnitz;;;"
               "+49 371 000\r\n"
               "1002;Frau;;Änne;Schäfer;;Lindenweg 3;04109;Leipzig;;0160 111;\r\n")
        .toLatin1();
}

// Takes a fraction of the scroll range, 0 for the top and 1 for the bottom: with a maximum of 500,
// 0.6 scrolls to 300. A page without a scroll area is left as it is.
void scrollTo(QWidget &page, double fraction)
{
    if (auto *scroll = page.findChild<QScrollArea *>())
        scroll->verticalScrollBar()->setValue(int(scroll->verticalScrollBar()->maximum() * fraction));
}

} // namespace

int main(int argc, char **argv)
{
    // Has to run before QApplication is constructed, because Qt chooses its platform plugin there.
    preferOffscreen();
    QApplication app(argc, argv);
    const std::optional<QString> shots = shotFolder(argc, argv, "catalogue_shots");
    // Exit code 2 means no folder was given, and 1 below means the sample file could not be
    // opened.
    if (!shots)
        return 2;
    const QString folder = *shots;
    ShotShop stage;
    QTemporaryDir files;
    const QString path = files.filePath(u"kunden_export.csv"_s);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return 1;
    out.write(customerFile());
    // Closing flushes the buffer, so the wizard later reads the whole file from the path. The
    // temporary folder lives until main returns.
    out.close();

    // A supplier in the same collection: the overwrite question must count the customers alone.
    Customer supplier;
    supplier.category = u"Lieferant"_s;
    supplier.firstName = u"Teile"_s;
    supplier.lastName = u"Handel"_s;
    await(AppwriteCustomerRepository(stage.scope).createCustomer(supplier));

    auto statuses = std::make_shared<AppwriteStatusRepository>(stage.scope);
    const QList<QColor> colours = {QColor(0xE5, 0x39, 0x35), QColor(0xFB, 0x8C, 0x00), QColor(0x43, 0xA0, 0x47)};
    // Overwritten in each round, so after the loop it holds the third status as createStatus
    // returned it. The editor picture shows that one.
    Status sample;
    // Index, reminder and colour all follow from i: the rounds give index 10, 11 and 12 with
    // repeatTime 2, 7 and 12, and only the last one clears the storage.
    for (int i = 0; i < 3; ++i) {
        Status status;
        status.index = 10 + i;
        status.name = QList<QString>{u"KVA angefragt"_s, u"Wartet auf Ersatzteil"_s, u"Versendet"_s}[i];
        status.type = QList<StatusType>{StatusType::kvaAsked, StatusType::inRepair, StatusType::deviceSend}[i];
        status.color = colours[i];
        status.clearStorage = i == 2;
        status.repeatTime = 2 + i * 5;
        sample = await(statuses->createStatus(status));
    }

    auto devices = std::make_shared<AppwriteDeviceRepository>(stage.scope);
    // Only the first entry spells out std::tuple. It fixes the element type, and the bare braces
    // after it are converted to it.
    for (const auto &[group, brand, model] : {std::tuple{"Handy", "Fernwerk", "F12 Pro"},
                                              {"Handy", "Fernwerk", "F13"},
                                              {"Handy", "Nordlicht", "N3 mini"},
                                              {"Tablet", "Nordlicht", "Tab 10 (2024)"},
                                              {"Laptop", "Quellbach", "QB 14 Ultra"}}) {
        Device device;
        device.group = QString::fromUtf8(group);
        device.manufacturer = QString::fromUtf8(brand);
        device.modell = QString::fromUtf8(model);
        await(devices->createDevice(device));
    }

    // Both rounds work on the same stage, so what the light round imports is still stored when the
    // dark round starts.
    for (const bool dark : {false, true}) {
        // Set before the widgets of this round are built, so they are constructed under the theme
        // they are pictured in.
        applyTheme(schemeFor({}, dark));
        const QString theme = dark ? u"dark"_s : u"light"_s;
        {
            auto list = std::make_shared<DeviceBloc>(devices);
            DevicesScreen page(
                list,
                {.environment = {.isAdmin = [] { return true; }}, .logos = std::make_shared<LogoCache>(QString())});
            page.resize(1400, 700);
            page.show();
            list->add(device_list::LoadDevice{});
            // The result is not looked at: after a timeout the picture is still taken, of whatever
            // the page shows by then. The same holds for the other waits here.
            waitUntil([&] { return list->isIdle() && list->state().status == DeviceStatus::loaded; });
            saveShot(page, u"%1/device-list-%2.png"_s.arg(folder, theme));
        }
        {
            auto list = std::make_shared<StatusBloc>(statuses);
            StatusScreen page(list, {.environment = {.isAdmin = [] { return true; }}});
            page.resize(1400, 800);
            page.show();
            list->add(status_list::LoadStatus{});
            waitUntil([&] { return list->isIdle() && list->state().status == StatusStatus::loaded; });
            saveShot(page, u"%1/status-list-%2.png"_s.arg(folder, theme));
            // Opens on a stored status, so the picture shows a filled form and not the empty one
            // for a new entry.
            AddStatusScreen editor(std::make_shared<AddStatusBloc>(statuses, sample));
            editor.resize(1000, 1300);
            editor.show();
            saveShot(editor, u"%1/status-editor-%2.png"_s.arg(folder, theme));
        }
        auto bloc = std::make_shared<CsvImportBloc>(
            CsvImportRequest{u"customers"_s, u"649f2dd4ea660dd93e09"_s, u"Kunde"_s, u"Kunden"_s, Customer::csvFields()},
            std::make_shared<AppwriteFileHandlingRepository>(stage.scope));
        // The hook answers with the prepared path in place of a file dialog, which nobody could
        // operate here. The file itself is handed to the bloc by an event below.
        CsvImportScreen wizard(bloc, {.pickFile = [path](QWidget *) { return path; }});
        wizard.resize(1200, 900);
        wizard.show();
        saveShot(wizard, u"%1/wizard-1-empty-%2.png"_s.arg(folder, theme));
        bloc->add(csv_import::SelectedFile{path});
        waitUntil([&] { return bloc->state().status == CsvImportStatus::loaded; });
        saveShot(wizard, u"%1/wizard-2-mapping-%2.png"_s.arg(folder, theme));
        scrollTo(wizard, 0.6);
        saveShot(wizard, u"%1/wizard-3-preview-%2.png"_s.arg(folder, theme));
        scrollTo(wizard, 1.0);
        // Set before the import button is clicked, since this is what makes the upload ask before
        // it replaces stored customers.
        bloc->add(csv_import::SetWipe{true});
        saveShot(wizard, u"%1/wizard-4-upload-%2.png"_s.arg(folder, theme));
        // The first round found only the supplier; the second finds the first round's customers beside it and asks.
        QTest::mouseClick(wizard.findChild<QPushButton *>(u"csvImportButton"_s), Qt::LeftButton);
        QWidget *overwrite = nullptr;
        // Ends on either outcome, the question on screen or an import that succeeded without one.
        // The predicate also stores the button it finds, for use after the wait.
        waitUntil(
            [&] {
                // The dialog is a window of its own, so it is looked up among the application's
                // top-level widgets and not inside the wizard.
                for (QWidget *window : QApplication::topLevelWidgets())
                    if (auto *dialog = qobject_cast<DialogWindow *>(window); dialog && dialog->isVisible())
                        overwrite = dialog->findChild<QWidget *>(u"confirmWipe"_s);
                return overwrite != nullptr || (bloc->isIdle() && bloc->state().status == CsvImportStatus::success);
            },
            20000);
        // A round without a question writes no 4b picture. The picture comes before the click,
        // because answering may take the dialog away.
        if (overwrite) {
            saveShot(*overwrite->window(), u"%1/wizard-4b-question-%2.png"_s.arg(folder, theme));
            QTest::mouseClick(overwrite, Qt::LeftButton);
        }
        // Waits for the end of the upload and not for success, so a failed import is pictured with
        // its message too.
        waitUntil([&] { return bloc->isIdle() && bloc->state().status != CsvImportStatus::loading; }, 20000);
        saveShot(wizard, u"%1/wizard-5-result-%2.png"_s.arg(folder, theme));
    }
    return 0;
}
