#include "components/camera_dialog.h"
#include "components/camera_system.h"
#include "components/image_picker_dialog.h"
#include "support/dialog_host.h"
#include "support/filled_png.h"
#include "support/log_text.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLibraryInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

// Whether the media libraries are mapped into this process.
bool mediaLibrariesLoaded()
{
    QFile maps(u"/proc/self/maps"_s);
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6Multimedia");
}

QString writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

// First in this program: nothing before has asked for a camera.
TEST(CameraModule, IsOpenedAtTheFirstQuestionAndListsTheCameras)
{
    EXPECT_FALSE(mediaLibrariesLoaded()) << "the media libraries were loaded before any camera was asked for";
    // The test program's own folder holds no module; the build folder, searched next, does.
    CameraModule module(CameraModule::defaultFolders());
    CameraSystem *cameras = module.cameras();
    ASSERT_NE(cameras, nullptr) << loggedText().toStdString();
    EXPECT_TRUE(mediaLibrariesLoaded());
    EXPECT_EQ(module.cameras(), cameras) << "opened once";
    // A machine without a camera answers an empty list; every camera that is listed has an id to open it by.
    for (const CameraDevice &camera : cameras->cameras())
        EXPECT_FALSE(camera.id.isEmpty()) << camera.description.toStdString();
    QWidget parent;
    EXPECT_EQ(cameras->open("no such camera", &parent, {}), nullptr);
}

// A module that is missing or does not open is as no camera: the picker keeps what it holds and still takes
// files, and the log tells why.
TEST(CameraModule, AModuleThatDoesNotOpenIsAsNoCamera)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDir root(dir.path());
    ASSERT_TRUE(root.mkpath(u"missing"_s) && root.mkpath(u"text"_s) && root.mkpath(u"foreign"_s));
    writeFile(root.filePath(u"text/"_s + CameraModule::fileName()), "no library\n");
    struct Case
    {
        const char *name;
        QString folder;
        QString cause;
    };
    std::vector<Case> cases{
        {"no module", root.filePath(u"missing"_s), u"nicht vorhanden"_s},
        {"a text file", root.filePath(u"text"_s), QString()}, // Qt's own words follow
    };
    // Another program's Qt plugin in the module's place.
    const QString foreign = QLibraryInfo::path(QLibraryInfo::PluginsPath) + u"/imageformats/libqico.so"_s;
    if (QFile::copy(foreign, root.filePath(u"foreign/"_s + CameraModule::fileName())))
        cases.push_back({"another plugin", root.filePath(u"foreign"_s), u"kein Kamera-Modul"_s});

    const QStringList paths{writeFile(root.filePath(u"red.png"_s), filledPng(QSize(40, 30), Qt::red)),
                            writeFile(root.filePath(u"blue.png"_s), filledPng(QSize(40, 30), Qt::blue))};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CameraModule module({c.folder});
        EXPECT_EQ(module.cameras(), nullptr);
        const QString log = loggedText();
        EXPECT_TRUE(log.contains(u"Das Kamera-Modul konnte nicht geladen werden: "_s +
                                 QDir(c.folder).filePath(CameraModule::fileName()) + u": "_s + c.cause))
            << log.toStdString();

        ImageSources sources{[paths](QWidget *) -> QCoro::Task<QStringList> { co_return paths; },
                             [&module](QWidget *context) { return takePhotos(context, module.cameras()); }};
        ImagePickerDialog picker(sources, QSize(1000, 800));
        QCoro::waitFor(picker.addFromFiles());
        QCoro::waitFor(picker.addFromCamera());
        EXPECT_EQ(picker.images(), appendImageFiles({}, paths)) << "the camera took nothing away";
        QCoro::waitFor(picker.addFromFiles());
        EXPECT_EQ(picker.images().size(), 4) << "files are still taken";
    }
}

// Cameras for the dialog, where the machine has none: each photo is a picture of the next colour.
class FakeCameras : public CameraSystem
{
public:
    QList<CameraDevice> devices;
    QList<QByteArray> opened;
    bool ready = true;
    int running = 0;
    int shots = 0;
    QWidget *picture = nullptr;

    QList<CameraDevice> cameras() const override { return devices; }
    std::unique_ptr<CameraSession> open(const QByteArray &id, QWidget *parent, CameraCallbacks callbacks) override;
};

class FakeSession : public CameraSession
{
public:
    FakeSession(FakeCameras &cameras, QWidget *parent, CameraCallbacks callbacks)
        : m_cameras(cameras)
        , m_picture(new QLabel(u"live"_s, parent))
        , m_callbacks(std::move(callbacks))
    {
        ++m_cameras.running;
        m_cameras.picture = m_picture;
    }
    ~FakeSession() override { --m_cameras.running; }
    QWidget *livePicture() const override { return m_picture; }
    bool isReadyForCapture() const override { return m_cameras.ready; }
    void capture() override
    {
        static const QColor colours[] = {Qt::red, Qt::blue, Qt::green};
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(colours[m_cameras.shots++ % 3]);
        // A camera answers later, never within the press.
        QTimer::singleShot(0, m_picture, [captured = m_callbacks.captured, image] { captured(image); });
    }

private:
    FakeCameras &m_cameras;
    QWidget *m_picture;
    CameraCallbacks m_callbacks;
};

std::unique_ptr<CameraSession> FakeCameras::open(const QByteArray &id, QWidget *parent, CameraCallbacks callbacks)
{
    if (std::none_of(devices.begin(), devices.end(), [&id](const CameraDevice &d) { return d.id == id; }))
        return nullptr;
    opened.append(id);
    return std::make_unique<FakeSession>(*this, parent, std::move(callbacks));
}

class CameraDialogTest : public DialogHostTest
{
protected:
    template <typename Button>
    static Button *button(QWidget *dialog, const QString &text)
    {
        for (Button *candidate : dialog->findChildren<Button *>())
            if (candidate->toolTip() == text || candidate->text().startsWith(text))
                return candidate;
        return nullptr;
    }
    static int thumbnails(QWidget *dialog)
    {
        const QList<QToolButton *> buttons = dialog->findChildren<QToolButton *>();
        return int(std::count_if(buttons.begin(), buttons.end(),
                                 [](QToolButton *b) { return b->toolTip() == u"Anzeigen"_s; }));
    }
    // Presses the shutter and waits until the photo shows among the thumbnails.
    static void takePhoto(QWidget *dialog)
    {
        const int before = thumbnails(dialog);
        button<QToolButton>(dialog, u"Foto aufnehmen"_s)->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return thumbnails(dialog) == before + 1; }, 2000));
    }

    FakeCameras m_cameras;
};

// One camera is used at once; the shutter waits for the camera; the confirmation hands the photos back in
// their order, and the camera stops with the dialog.
TEST_F(CameraDialogTest, PhotosTakenAndConfirmedComeBackInOrder)
{
    m_cameras.devices = {{u"Eingebaut"_s, "cam-0"}};
    m_cameras.ready = false;
    auto task = takePhotos(&m_host, &m_cameras);
    DialogWindow *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(m_cameras.opened, QList<QByteArray>{"cam-0"});
    EXPECT_EQ(m_cameras.running, 1);
    ASSERT_NE(m_cameras.picture, nullptr);
    EXPECT_TRUE(dialog->isAncestorOf(m_cameras.picture) && m_cameras.picture->isVisibleTo(dialog))
        << "the live picture is shown";

    // The press is handled within the click, and a capture counts as it starts: a shot taken would show now.
    button<QToolButton>(dialog, u"Foto aufnehmen"_s)->click();
    EXPECT_EQ(m_cameras.shots, 0) << "the shutter does nothing before the camera is ready";
    m_cameras.ready = true;
    takePhoto(dialog);
    takePhoto(dialog);
    button<QToolButton>(dialog, u"Fotos übernehmen"_s)->click();
    const QList<QByteArray> photos = QCoro::waitFor(task);
    ASSERT_EQ(photos.size(), 2);
    const QColor expected[] = {Qt::red, Qt::blue};
    for (int index = 0; index < 2; ++index) {
        const QImage photo = QImage::fromData(photos[index], "JPG");
        ASSERT_EQ(photo.size(), QSize(64, 48));
        const QColor colour = photo.pixelColor(32, 24);
        EXPECT_NEAR(colour.red(), expected[index].red(), 8) << index;
        EXPECT_NEAR(colour.blue(), expected[index].blue(), 8) << index;
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_cameras.running == 0; }, 2000)) << "the camera was not released";
}

// Closing the dialog without the check mark hands back nothing, though photos were taken.
TEST_F(CameraDialogTest, ClosingWithoutConfirmationHandsBackNothing)
{
    m_cameras.devices = {{u"Eingebaut"_s, "cam-0"}};
    auto task = takePhotos(&m_host, &m_cameras);
    DialogWindow *dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    takePhoto(dialog);
    dialog->reject();
    EXPECT_TRUE(QCoro::waitFor(task).isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_cameras.running == 0; }, 2000)) << "the camera was not released";
}

// With several cameras the user picks one; closing the list picks none and starts nothing.
TEST_F(CameraDialogTest, SeveralCamerasAreOfferedToChooseFrom)
{
    m_cameras.devices = {{u"Eingebaut"_s, "cam-0"}, {u"USB-Kamera"_s, "cam-1"}};
    for (const bool choose : {true, false}) {
        SCOPED_TRACE(choose ? "chosen" : "closed");
        m_cameras.opened.clear();
        auto task = takePhotos(&m_host, &m_cameras);
        DialogWindow *list = openDialog();
        ASSERT_NE(list, nullptr);
        QPushButton *usb = button<QPushButton>(list, u"USB-Kamera"_s);
        ASSERT_NE(usb, nullptr);
        EXPECT_EQ(usb->text(), u"USB-Kamera\ncam-1"_s);
        if (!choose) {
            list->reject();
            EXPECT_TRUE(QCoro::waitFor(task).isEmpty());
            EXPECT_TRUE(m_cameras.opened.isEmpty());
            continue;
        }
        usb->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_cameras.opened.isEmpty(); }, 2000));
        EXPECT_EQ(m_cameras.opened, QList<QByteArray>{"cam-1"});
        DialogWindow *dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        takePhoto(dialog);
        button<QToolButton>(dialog, u"Fotos übernehmen"_s)->click();
        EXPECT_EQ(QCoro::waitFor(task).size(), 1);
    }
}

// A camera that went away between the list and the start is as no camera, and the log says which.
TEST_F(CameraDialogTest, ACameraGoneBeforeItStartsIsAsNoCamera)
{
    m_cameras.devices = {{u"Eingebaut"_s, "cam-0"}, {u"Abgesteckt"_s, "cam-9"}};
    auto task = takePhotos(&m_host, &m_cameras);
    DialogWindow *list = openDialog();
    ASSERT_NE(list, nullptr);
    m_cameras.devices.removeLast();
    button<QPushButton>(list, u"Abgesteckt"_s)->click();
    EXPECT_TRUE(QCoro::waitFor(task).isEmpty());
    EXPECT_EQ(m_cameras.running, 0);
    EXPECT_TRUE(loggedText().contains(u"Die Kamera ist nicht mehr verfügbar: cam-9"_s));
}

} // namespace
