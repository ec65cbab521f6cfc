/*
 * Shows a row per manufacturer, pairing an address field with a logo preview, and hands the typed
 * addresses to the bloc on save. State comes back from the bloc on two paths: render sets the
 * overlay and adds rows, listen turns errors and saves into notices. The rows are held in two maps
 * keyed by manufacturer id, which showLogo and save read later. Previews load in a coroutine that
 * may outlast the page, so it checks for the page after waiting.
 */
#include "features/devices/screens/device_images_screen.h"

#include "bloc/bloc_connections.h"
#include "components/container_icon_button.h"
#include "components/custom_app_bar.h"
#include "components/custom_text_field.h"
#include "components/loading_overlay.h"
#include "components/notifications.h"
#include "widgets/icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {
constexpr int kPreviewSize = 50;
constexpr int kMaxAddressLength = 7000;
} // namespace

DeviceImagesScreen::DeviceImagesScreen(std::shared_ptr<DeviceImageBloc> bloc, std::shared_ptr<LogoCache> logos,
                                       std::function<void()> close, QWidget *parent)
    : QWidget(parent)
    , m_bloc(std::move(bloc))
    , m_logos(std::move(logos))
    , m_close(std::move(close))
{
    // A plain child widget lets its parent show through; this fills the page with its own
    // background.
    setAutoFillBackground(true);
    auto *saveAction = new QToolButton;
    saveAction->setIcon(makeIcon(IconKind::Save, Qt::white));
    saveAction->setText(u"Speichern"_s);
    saveAction->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(saveAction, &QToolButton::clicked, this, [this] { save(); });
    m_appBar = editorAppBar(this, u"Marken Logos"_s, {saveAction}, [this] { closePage(); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_appBar);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    auto *intro = new QLabel(u"Geben Sie hier für jede Marke ein Link zu dem entsprechenden Logo an.\nDieses Logo wird "
                             u"dann im Kioskmodus für eine bessere Übersichtlichkeit angezeigt.\nEs werden Links zu "
                             u"Bildern sowohl im .jpeg / .jpg als auch im .png Format unterstützt."_s);
    intro->setWordWrap(true);
    column->addWidget(intro);
    // An empty nested layout keeps the place between intro and button, so rows added later still
    // land there.
    m_rows = new QVBoxLayout;
    column->addLayout(m_rows);
    column->addSpacing(40);
    column->addWidget(new ContainerIconButton(
        {.onPressed = [this] { save(); }, .label = u"Marken Logos"_s, .saveSuffix = true, .showSaveIcon = true}));
    column->addStretch(1);
    scroll->setWidget(content);
    layout->addWidget(scroll);
    m_overlay = new LoadingOverlay(this);
    connectBuilder(this, m_bloc, [this](const DeviceImageState &state) { render(state); });
    connectListener(this, m_bloc, [this](const DeviceImageState &state) { listen(state); });
    // Draws the state the bloc already holds. It runs last because render needs m_rows and
    // m_overlay.
    render(m_bloc->state());
}

// Closes the bloc even if others still share the pointer, so an instance given to this page cannot
// serve another one afterwards.
DeviceImagesScreen::~DeviceImagesScreen() { m_bloc->close(); }

// Call once per id: a second call would replace the map entries while the old widgets stayed in
// the layout. render checks for this.
void DeviceImagesScreen::addRow(const Manufacturer &manufacturer)
{
    auto *row = new QHBoxLayout;
    auto *preview = new QLabel;
    preview->setFixedSize(kPreviewSize, kPreviewSize);
    preview->setAlignment(Qt::AlignCenter);
    row->addWidget(preview, 0, Qt::AlignTop);
    // A copy, because the submit callback outlives the manufacturer reference.
    const QString id = manufacturer.id;
    QPointer<DeviceImagesScreen> self(this);
    auto *field = new CustomTextField(
        {.label = manufacturer.manufacturer,
         .onSubmitted =
             [self, id] {
                 if (self)
                     self->showLogo(id);
             },
         .description = u"Geben Sie den Link zu einem Logo für "_s + manufacturer.manufacturer + u" ein"_s,
         .maxLength = kMaxAddressLength});
    field->setText(manufacturer.imageUrl.value_or(QString()));
    row->addWidget(field, 1);
    m_rows->addLayout(row);
    m_fields.insert(id, field);
    m_previews.insert(id, preview);
    // Comes after both inserts, since showLogo returns early when the id has no field. The task
    // can be dropped: a QCoro task starts at once and finishes without being awaited.
    showLogo(id);
}

// Rows are added but not taken away: after a state with A and B, one with B and C leaves rows for
// A, B and C.
void DeviceImagesScreen::render(const DeviceImageState &state)
{
    m_overlay->setLoading(state.status == DeviceImageStatus::loading);
    // New manufacturers get a row; the rows of the others keep what was typed in them.
    for (const Manufacturer &manufacturer : state.manufacturers) {
        if (!m_fields.contains(manufacturer.id))
            addRow(manufacturer);
    }
}

void DeviceImagesScreen::listen(const DeviceImageState &state)
{
    if (state.status == DeviceImageStatus::error)
        showErrorNotice(this, state.message.value_or(u"Es ist ein Fehler aufgetreten"_s));
    else if (state.status == DeviceImageStatus::saved)
        showNotice(this, u"Gespeichert"_s, device_image_texts::kSaved);
}

// The id is taken by value so that it lives in the coroutine frame and is still valid after the
// wait.
QCoro::Task<> DeviceImagesScreen::showLogo(QString manufacturerId)
{
    QPointer<DeviceImagesScreen> self(this);
    const CustomTextField *field = m_fields.value(manufacturerId);
    if (!field)
        co_return;
    // Keeps the cache alive during the load even if the page and its m_logos are gone.
    const std::shared_ptr<LogoCache> logos = m_logos;
    const std::optional<QImage> logo = co_await logos->load(field->text());
    if (!self)
        co_return;
    QLabel *preview = m_previews.value(manufacturerId);
    if (logo) {
        // The logo is fitted into the square without distortion: 200 by 100 becomes 50 by 25, and
        // 20 by 20 grows to 50 by 50.
        preview->setPixmap(QPixmap::fromImage(
            logo->scaled(kPreviewSize, kPreviewSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        preview->setToolTip({});
    } else {
        preview->setPixmap(makeIcon(IconKind::Camera, Qt::gray).pixmap(32, 32));
        preview->setToolTip(u"Bild nicht gefunden"_s);
    }
}

// Sends the text of every field, including unchanged and empty ones, as one map from id to
// address.
void DeviceImagesScreen::save()
{
    QMap<QString, QString> addresses;
    for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it)
        addresses.insert(it.key(), it.value()->text());
    m_bloc->add(device_image::EditManufacturers{.addresses = addresses});
}

void DeviceImagesScreen::closePage() { m_closer.close(this, m_close); }

} // namespace corvalind
