/*
 * Sets up a generic record list for devices and attaches the editor, price import, CSV export and
 * logo page to it. The constructor hands callbacks to showList, and these lead into coroutines
 * that wait for a dialog or another page. Optional entries in m_inputs decide what is offered:
 * without a route or an import the user gets a notice, without a logo cache the button is left
 * out.
 */
#include "features/devices/screens/devices_screen.h"

#include "bloc/bloc_connections.h"
#include "components/notifications.h"
#include "components/record_list_page.h"
#include "components/theme.h"
#include "features/devices/screens/device_images_screen.h"
#include "widgets/icons.h"
#include "widgets/page_stack.h"

#include <QPointer>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace corvalind {

// The base class is initialised before m_inputs, so the environment is read before inputs is moved
// from.
DevicesScreen::DevicesScreen(std::shared_ptr<DeviceBloc> bloc, DevicesScreenInputs inputs, QWidget *parent)
    : DeviceListPage(std::move(bloc), inputs.environment, parent)
    , m_inputs(std::move(inputs))
{
    QPointer<DevicesScreen> self(this);
    showList(
        {.singular = u"Gerät"_s,
         .plural = u"Geräte"_s,
         .columns = {{u"Gruppe"_s, ColumnSize::Large},
                     {u"Marke"_s, ColumnSize::Large},
                     {u"Modell"_s, ColumnSize::Large}},
         .cells =
             [](const Device &device) {
                 // The cells must follow the order of the columns above.
                 return QList<DataCell>{{.text = device.group}, {.text = device.manufacturer}, {.text = device.modell}};
             },
         .editTooltip = u"Gerät bearbeiten"_s,
         // Both price tables are exported: the private ones first, then the business ones.
         .exportName = u"Geräte_b2c"_s,
         .open = [this](std::optional<Device> device) { openDevice(std::move(device)); },
         .extendOptions =
             [self](DataTableOptions &options) {
                 // Captures of a coroutine lambda live in the lambda object, not in the coroutine
                 // frame, so self is read before the wait and not after it.
                 options.csvImport = [self]() -> QCoro::Task<> {
                     if (self)
                         co_await self->importPrices();
                 };
                 if (self && self->m_inputs.logos)
                     options.extraAddButtons = [self] { return self ? self->logoButton() : QList<QWidget *>(); };
             },
         .afterExport = [this] { saveExportedCsv(this, u"Geräte_b2b"_s, this->bloc()->businessExport()); }});
}

QList<QWidget *> DevicesScreen::logoButton()
{
    // An unset function counts as the wide layout, so the button is shown.
    if (m_inputs.mobile && m_inputs.mobile())
        return {};
    QPointer<DevicesScreen> self(this);
    auto *logos = new QToolButton;
    logos->setIcon(makeIcon(IconKind::Image, currentScheme().primary));
    logos->setIconSize(QSize(26, 26));
    logos->setToolTip(u"Marken Logos"_s);
    logos->setAccessibleName(u"Marken Logos"_s);
    QObject::connect(logos, &QToolButton::clicked, this, [self] {
        if (self)
            self->openLogos();
    });
    return {logos};
}

QCoro::Task<> DevicesScreen::openDevice(std::optional<Device> device)
{
    if (!m_inputs.routeToDevice) {
        showNotice(this, u"Nicht verfügbar"_s, u"Der Geräte-Editor ist noch nicht Teil der Anwendung."_s);
        co_return;
    }
    QPointer<DevicesScreen> self(this);
    // The local copy keeps the function and its captures alive while its coroutine is suspended,
    // even if the screen is destroyed meanwhile.
    const RouteToDevice route = m_inputs.routeToDevice;
    DeviceRouteArguments arguments{.device = std::move(device), .closeOnSave = false};
    co_await route(this, std::move(arguments));
    // Reloads after the editor returns, whether or not something was saved, because no result of
    // the route is looked at.
    if (self)
        self->bloc()->add(device_list::LoadDevice{});
}

QCoro::Task<> DevicesScreen::importPrices()
{
    QPointer<DevicesScreen> self(this);
    const std::optional<PriceTable> prices = co_await showPriceTableDialog(this);
    // An empty choice ends the import without a notice.
    if (!self || !prices)
        co_return;
    if (!m_inputs.csvImport) {
        showNotice(this, u"Nicht verfügbar"_s, u"Der CSV-Import ist noch nicht Teil der Anwendung."_s);
        co_return;
    }
    const auto import = m_inputs.csvImport;
    co_await import(this, *prices);
}

} // namespace corvalind

namespace corvalind {

QCoro::Task<> DevicesScreen::openLogos()
{
    PageStack *stack = PageStack::of(this);
    if (!stack)
        co_return;
    auto images = std::make_shared<DeviceImageBloc>(bloc()->repository());
    // Loading is requested before the page exists; the page draws the current state when built and
    // follows later ones.
    images->add(device_image::LoadManufacturers{});
    // Nothing touches the screen after this wait, so no check that it still exists is needed.
    co_await stack->push(new DeviceImagesScreen(images, m_inputs.logos));
}

} // namespace corvalind
