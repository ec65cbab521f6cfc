#include "components/camera_dialog.h"
#include "components/camera_system.h"
#include "components/image_picker_dialog.h"
#include "support/filled_png.h"
#include "support/log_text.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QTemporaryDir>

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
                             [&module](QWidget *context) { return takePhotos(context, &module); }};
        ImagePickerDialog picker(sources, QSize(1000, 800));
        QCoro::waitFor(picker.addFromFiles());
        QCoro::waitFor(picker.addFromCamera());
        EXPECT_EQ(picker.images(), appendImageFiles({}, paths)) << "the camera took nothing away";
        QCoro::waitFor(picker.addFromFiles());
        EXPECT_EQ(picker.images().size(), 4) << "files are still taken";
    }
}

} // namespace
