/*
 * Follows a manufacturer's logo address from the text field of the page to the stored document,
 * and the picture from a small local HTTP server to the preview and the disk cache. Each opened
 * page gets its own bloc and its own LogoCache, but they share the repository and the cache
 * folder, so whatever a later page knows came from one of these. The server's request counter
 * shows whether a picture was fetched or taken from disk. Saving and loading are asynchronous, so
 * the tests wait for the bloc or the preview before they compare.
 */
#include "support/catalogue_fixture.h"

#include "components/custom_text_field.h"
#include "core/utils/app_paths.h"
#include "corvalind/backend_ids.h"
#include "features/devices/screens/device_images_screen.h"
#include "repositories/device_repository/appwrite_device_repository.h"
#include "server/server_app.h"
#include "support/qt_printers.h"
#include "support/screen_probes.h"

#include <QAbstractHttpServer>
#include <QBuffer>
#include <QDir>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QLabel>

using namespace Qt::StringLiterals;

namespace corvalind {
namespace {

using testing::await;
using testing::CatalogueTest;
using testing::waitUntil;

// Serves one PNG at /logo.png on the loopback interface and counts every request; anything else is 404.
class LogoServer : public QAbstractHttpServer
{
public:
    LogoServer()
    {
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(Qt::red);
        // The buffer writes straight into m_png, which is complete before the server starts to
        // listen.
        QBuffer buffer(&m_png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        // Port 0 lets the system pick a free one, so test runs side by side don't collide;
        // address() needs the port that was really given.
        m_port = listen(QHostAddress::LocalHost, 0);
    }

    QString address(const char *path) const
    {
        // The path comes without a leading slash, since the pattern has it.
        return u"http://127.0.0.1:%1/%2"_s.arg(m_port).arg(QString::fromLatin1(path));
    }
    int requests = 0;

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        // Counted before the path is looked at, so a request answered with 404 counts as well.
        ++requests;
        QHttpServerResponder responder = makeResponder(request, socket);
        if (request.url().path() == u"/logo.png")
            responder.write(m_png, "image/png");
        else
            responder.write(QHttpServerResponder::StatusCode::NotFound);
        // True tells the server that the request is dealt with, which leaves nothing for
        // missingHandler.
        return true;
    }
    void missingHandler(const QHttpServerRequest &, QTcpSocket *) override { }

private:
    QByteArray m_png;
    quint16 m_port = 0;
};

class ManufacturerLogosTest : public CatalogueTest
{
protected:
    void SetUp() override
    {
        CatalogueTest::SetUp();
        m_devices = std::make_shared<AppwriteDeviceRepository>(scope());
        for (const char *brand : {"Fernwerk", "Nordlicht"}) {
            Device device;
            device.group = u"Handy"_s;
            device.manufacturer = QString::fromUtf8(brand);
            device.modell = u"X1"_s;
            // No manufacturer is created directly: the page lists the two because storing a device
            // brings its manufacturer along.
            await(m_devices->createDevice(device));
        }
        m_folder = QDir(m_paths.root()).filePath(u"logos"_s);
    }
    void TearDown() override
    {
        m_devices.reset();
        CatalogueTest::TearDown();
    }

    // Members are destroyed in reverse order, so the screen goes before the page's own hold on the
    // bloc.
    struct Page
    {
        std::shared_ptr<DeviceImageBloc> bloc;
        std::unique_ptr<DeviceImagesScreen> screen;
    };

    Page open()
    {
        Page page;
        page.bloc = std::make_shared<DeviceImageBloc>(m_devices);
        // A new cache object over the same folder: nothing held in memory by an earlier page can
        // serve this one.
        page.screen = std::make_unique<DeviceImagesScreen>(page.bloc, std::make_shared<LogoCache>(m_folder), [] {});
        page.screen->resize(900, 700);
        page.screen->show();
        page.bloc->add(device_image::LoadManufacturers{});
        // EXPECT, because ASSERT returns without a value and can't be used in a function that
        // returns a Page.
        EXPECT_TRUE(settles(page, DeviceImageStatus::loaded));
        return page;
    }

    static bool settles(Page &page, DeviceImageStatus status)
    {
        return waitUntil([&] { return page.bloc->isIdle() && page.bloc->state().status == status; });
    }

    // Empty when the page's loaded state has no manufacturer of that name.
    QString idOf(const Page &page, const QString &name) const
    {
        for (const Manufacturer &manufacturer : page.bloc->state().manufacturers)
            if (manufacturer.manufacturer == name)
                return manufacturer.id;
        return {};
    }

    // Asks the repository instead of a page's state, so it shows what was really saved. No value
    // means either no address or no such manufacturer.
    std::optional<QString> storedAddress(const QString &name)
    {
        for (const Manufacturer &manufacturer : await(m_devices->listAllManufacturers()))
            if (manufacturer.manufacturer == name)
                return manufacturer.imageUrl;
        return std::nullopt;
    }

    // Both parts count: a preview without its picture carries the tooltip "Bild nicht gefunden",
    // so a pixmap alone doesn't prove that the logo is there.
    static bool showsLogo(const QLabel *preview) { return preview->toolTip().isEmpty() && !preview->pixmap().isNull(); }

    ScopedAppPaths m_paths;
    QString m_folder;
    LogoServer m_logos;
    std::shared_ptr<AppwriteDeviceRepository> m_devices;
};

TEST_F(ManufacturerLogosTest, LogosComeFromTheServerOnceAndThenFromTheDisk)
{
    Page page = open();
    const QString fernwerk = idOf(page, u"Fernwerk"_s);
    const QString nordlicht = idOf(page, u"Nordlicht"_s);
    page.screen->addressField(fernwerk)->setText(m_logos.address("logo.png"));
    page.screen->addressField(nordlicht)->setText(m_logos.address("fehlt.png"));
    page.screen->save();
    ASSERT_TRUE(
        waitUntil([&] { return page.bloc->isIdle() && page.bloc->state().status == DeviceImageStatus::loaded; }));
    EXPECT_EQ(storedAddress(u"Fernwerk"_s), m_logos.address("logo.png"));
    EXPECT_EQ(storedAddress(u"Nordlicht"_s), m_logos.address("fehlt.png")) << "an address without picture is saved";

    // A second open of the page shows the logo, fetched once; the missing one shows the camera.
    Page second = open();
    ASSERT_TRUE(waitUntil([&] { return showsLogo(second.screen->preview(fernwerk)); }));
    ASSERT_TRUE(waitUntil([&] { return second.screen->preview(nordlicht)->toolTip() == u"Bild nicht gefunden"_s; }));
    const int afterFirst = m_logos.requests;
    // Counted since the server started, so saving on the first page asked for neither picture: a
    // miss there would have been asked for again here and made 3.
    EXPECT_EQ(afterFirst, 2) << "one request each";

    Page third = open();
    ASSERT_TRUE(waitUntil([&] { return showsLogo(third.screen->preview(fernwerk)); }));
    ASSERT_TRUE(waitUntil([&] { return third.screen->preview(nordlicht)->toolTip() == u"Bild nicht gefunden"_s; }));
    // 2 + 1 = 3: logo.png is read from the folder, while a miss isn't remembered and fehlt.png is
    // requested once more.
    EXPECT_EQ(m_logos.requests, afterFirst + 1) << "the cached logo makes no request, the missing one asks again";

    // Emptying an address removes the logo.
    third.screen->addressField(fernwerk)->setText(QString());
    third.screen->save();
    ASSERT_TRUE(settles(third, DeviceImageStatus::loaded));
    EXPECT_EQ(storedAddress(u"Fernwerk"_s), std::nullopt);
}

TEST_F(ManufacturerLogosTest, OneFailedWriteCostsOnlyItsOwnManufacturer)
{
    Page page = open();
    page.screen->addressField(idOf(page, u"Fernwerk"_s))->setText(m_logos.address("logo.png"));
    page.screen->addressField(idOf(page, u"Nordlicht"_s))->setText(m_logos.address("logo.png"));
    // Set after the page is loaded and right before saving, so that it hits one of the two address
    // writes.
    server().backend().databases().failNextWrite(backend_ids::collection::kManufacturers);
    page.screen->save();
    // The notice proves that the save has run into the failure. The status alone would not, as it
    // has been loaded since the page was opened.
    ASSERT_TRUE(waitUntil([&] {
        return testing::noticeTexts(page.screen.get())
            .join(u" "_s)
            .contains(u"Mindestens ein Bild konnte nicht gespeichert werden"_s);
    }));
    ASSERT_TRUE(settles(page, DeviceImageStatus::loaded));
    // Which of the two writes fails depends on their order, so the saved addresses are counted,
    // not named.
    const int saved = int(storedAddress(u"Fernwerk"_s).has_value()) + int(storedAddress(u"Nordlicht"_s).has_value());
    EXPECT_EQ(saved, 1);
}

} // namespace
} // namespace corvalind
