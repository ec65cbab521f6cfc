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

DevicesScreen::DevicesScreen(std::shared_ptr<DeviceBloc> bloc, DevicesScreenInputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_bloc(std::move(bloc))
    , m_inputs(std::move(inputs))
    , m_table(new CustomDataTable(m_inputs.environment, this))
{
    fillPageWithTable(this, m_table);
    connectBuilder(this, m_bloc, [this](const DeviceState &state) { render(state); });
    connectListener(this, m_bloc, [this](const DeviceState &state) { listen(state); });
}

DevicesScreen::~DevicesScreen() { m_bloc->close(); }

void DevicesScreen::listen(const DeviceState &state)
{
    if (state.status == DeviceStatus::error) {
        showErrorNotice(this, state.message.value_or(record_list_texts::kUnknownFailure));
    } else if (state.status == DeviceStatus::csvSuccess && state.csvData) {
        saveExportedCsv(this, u"Geräte_b2c"_s, *state.csvData);
        saveExportedCsv(this, u"Geräte_b2b"_s, m_bloc->businessExport());
    }
}

DataTableOptions DevicesScreen::tableOptions()
{
    QPointer<DevicesScreen> self(this);
    DataTableOptions options{
        .singular = u"Gerät"_s,
        .plural = u"Geräte"_s,
        .showBackButton = true,
        .dataColumns =
            [] {
                return QList<DataColumn>{{u"Gruppe"_s, ColumnSize::Large},
                                         {u"Marke"_s, ColumnSize::Large},
                                         {u"Modell"_s, ColumnSize::Large},
                                         {QString(), ColumnSize::Small, 50}};
            },
        .csvExport = csvExportAction<device_list::ExportCsvDevice>(this, m_bloc),
        .csvImport = [self]() -> QCoro::Task<> {
            if (self)
                co_await self->importPrices();
        },
    };
    if (m_inputs.logos) {
        options.extraAddButtons = [self]() -> QList<QWidget *> {
            if (!self || (self->m_inputs.mobile && self->m_inputs.mobile()))
                return {};
            auto *logos = new QToolButton;
            logos->setIcon(makeIcon(IconKind::Image, currentScheme().primary));
            logos->setIconSize(QSize(26, 26));
            logos->setToolTip(u"Marken Logos"_s);
            logos->setAccessibleName(u"Marken Logos"_s);
            QObject::connect(logos, &QToolButton::clicked, self, [self] {
                if (self)
                    self->openLogos();
            });
            return {logos};
        };
    }
    setListRequests<device_list::LoadDevice>(options, this, m_bloc);
    return options;
}

void DevicesScreen::render(const DeviceState &state)
{
    QPointer<DevicesScreen> self(this);
    const auto open = [self](std::optional<Device> device) {
        if (self)
            self->openDevice(std::move(device));
    };
    const auto cells = [open](const Device &device) {
        return QList<DataCell>{{.text = device.group},
                               {.text = device.manufacturer},
                               {.text = device.modell},
                               {.icon = makeIcon(IconKind::Edit),
                                .alignment = Qt::AlignCenter,
                                .tooltip = u"Gerät bearbeiten"_s,
                                .onTap = [open, device] { open(device); }}};
    };
    m_table->showState(state, DeviceStatus::loading, tableOptions(),
                       RecordCallbacks<Device>{.cellGenerator = cells, .addElement = open});
}

QCoro::Task<> DevicesScreen::openDevice(std::optional<Device> device)
{
    if (!m_inputs.routeToDevice) {
        showNotice(this, u"Nicht verfügbar"_s, u"Der Geräte-Editor ist noch nicht Teil der Anwendung."_s);
        co_return;
    }
    QPointer<DevicesScreen> self(this);
    const RouteToDevice route = m_inputs.routeToDevice;
    DeviceRouteArguments arguments{.device = std::move(device), .closeOnSave = false};
    co_await route(this, std::move(arguments));
    if (self)
        self->m_bloc->add(device_list::LoadDevice{});
}

QCoro::Task<> DevicesScreen::importPrices()
{
    QPointer<DevicesScreen> self(this);
    const std::optional<PriceTable> prices = co_await showPriceTableDialog(this);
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
    auto bloc = std::make_shared<DeviceImageBloc>(m_bloc->repository());
    bloc->add(device_image::LoadManufacturers{});
    co_await stack->push(new DeviceImagesScreen(bloc, m_inputs.logos));
}

} // namespace corvalind
