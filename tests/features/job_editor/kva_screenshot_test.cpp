// The estimate editor with two required groups at 700 pixels, in the light and the dark theme: every field keeps
// room to type, nothing is pushed out sideways, and the texts stay readable. With CORVALIND_SHOTS_DIR set the
// rendered dialogs are also written there as PNG files to look at.
#include "components/custom_dialog.h"
#include "components/custom_text_field.h"
#include "components/theme.h"
#include "features/job_editor/dialogs/kva/kva_dialog.h"
#include "features/job_editor/dialogs/kva/kva_group_list.h"
#include "features/job_editor/dialogs/kva/kva_selection_dialog.h"
#include "support/readability.h"

#include <QDir>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace corvalind {
namespace {

using namespace Qt::StringLiterals;

Kva twoGroups()
{
    // The groups differ on purpose: one with two positions, one with a single position, plus an
    // optional group. Some positions carry a second price and others leave it empty, so both kinds
    // of row are laid out.
    Kva kva;
    kva.id = u"kva-1"_s;
    kva.version = 1;
    kva.kvaDescription = u"Display und Akku"_s;
    kva.requiredPositions = {
        {{u"Display Original"_s, 189.0, 219.0, false}, {u"Display Nachbau"_s, 119.0, std::nullopt, false}},
        {{u"Akku tauschen"_s, 59.9, std::nullopt, false}},
    };
    kva.optionalPositions = {{{u"Panzerglas"_s, 19.9, 24.9, false}}};
    return kva;
}

struct Theme
{
    const char *name;
    bool dark;
};

TEST(KvaScreenshot, TwoGroupsAt700PixelsInBothThemes)
{
    constexpr int kWidth = 700;
    for (const Theme theme : {Theme{"light", false}, Theme{"dark", true}}) {
        SCOPED_TRACE(theme.name);
        // The theme is global state and is set before the dialog is built, so the widgets are
        // created under the colours they are checked against.
        applyTheme(schemeFor({}, theme.dark));
        auto *content = new KVADialog({.kva = twoGroups(), .advancedKva = true});
        CustomDialog frame(content);
        // heightForWidth() is not positive when the layout's height does not depend on its width;
        // 1200 then serves as the starting height.
        frame.resize(kWidth, frame.heightForWidth(kWidth) > 0 ? frame.heightForWidth(kWidth) : 1200);
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
        // The height is set again from the content's size hint once the window is on screen, and
        // the pending events are processed so that the widths measured below belong to the final
        // layout.
        frame.resize(kWidth, content->sizeHint().height());
        QApplication::processEvents();

        EXPECT_LE(content->minimumSizeHint().width(), kWidth) << "nothing needs more than the dialog's width";
        KvaGroupList *list = content->requiredList();
        // This has to hold before the loop, which reaches for groups 0 and 1 by index.
        ASSERT_EQ(list->groupCount(), 2);
        for (int group = 0; group < 2; ++group) {
            KvaPositionRow *row = list->positionRow(group, 0);
            EXPECT_GE(row->description()->input()->width(), 150) << "room to type a description";
            EXPECT_GE(row->price()->input()->width(), 60) << "room for a price";
            // The row's right edge is mapped into the frame's coordinates, so the offsets of all
            // the widgets in between count too.
            EXPECT_LE(row->mapTo(&frame, QPoint(row->width(), 0)).x(), kWidth) << "the row stays inside";
        }
        const QColor surface = currentScheme().surface;
        for (QLabel *label : content->findChildren<QLabel *>()) {
            // Hidden or empty labels show no text to read. isVisible() is true only while the
            // parents are shown as well, so this depends on the frame having been shown.
            if (label->text().isEmpty() || !label->isVisible())
                continue;
            EXPECT_GE(testing::contrast(label->palette().color(label->foregroundRole()), surface), 4.5)
                << label->text().toStdString();
        }

        const QString folder = qEnvironmentVariable("CORVALIND_SHOTS_DIR");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            // arg() binds to the file name alone, so a percent sign in the folder's path is left
            // untouched. The light theme gives "estimate-two-groups-light-700.png".
            EXPECT_TRUE(
                frame.grab().save(folder + u"/estimate-two-groups-%1-700.png"_s.arg(QLatin1String(theme.name))));
        }
    }
    // Puts the global theme back to light, since the last pass leaves it dark.
    applyTheme(lightScheme({}));
}

TEST(KvaScreenshot, EstimateListAt700Pixels)
{
    constexpr int kWidth = 700;
    Kva asked = twoGroups();
    asked.status = u"KVA angefordert"_s;
    Kva declined = asked;
    declined.version = 0;
    declined.id = u"kva-0"_s;
    declined.status = u"KVA abgelehnt (Rückversand)"_s;
    declined.statusType = StatusType::kvaDeclinedReturn;
    // Four lines of text, which is one more than the row may show.
    declined.kvaDescription = u"Erste Einschätzung\nohne Akku\nDisplay nur geklebt\nvierte Zeile"_s;
    KVASelectionDialogInputs inputs;
    inputs.editor.job.id = u"job-1"_s;
    // The order matters below: row 1 is expected to be the declined estimate with the long
    // description.
    inputs.editor.job.kvaData = QList<Kva>{asked, declined};
    for (const Theme theme : {Theme{"light", false}, Theme{"dark", true}}) {
        SCOPED_TRACE(theme.name);
        applyTheme(schemeFor({}, theme.dark));
        auto *content = new KVASelectionDialog(inputs);
        CustomDialog frame(content);
        frame.resize(kWidth, 600);
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
        frame.resize(kWidth, content->sizeHint().height());
        QApplication::processEvents();
        EXPECT_LE(content->minimumSizeHint().width(), kWidth);
        ASSERT_EQ(content->rowCount(), 2);
        // Two line breaks mean three lines, so the fourth line of the description must be gone.
        EXPECT_EQ(content->row(1)->findChild<QLabel *>(u"description"_s)->text().count(u'\n'), 2)
            << "at most three lines of a description";
        for (int row = 0; row < 2; ++row) {
            // The status cell paints its colours from its style sheet: compare the rendered text with its cell.
            auto *status = content->row(row)->findChild<QLabel *>(u"status"_s);
            const QImage cell = status->grab().toImage();
            // A point near the left edge at half height is taken as the background; it must stay
            // clear of the text.
            const QColor background = cell.pixelColor(4, cell.height() / 2);
            // Both extremes start at the background colour and move apart over the whole cell.
            // Smoothed letter edges lie between text and background, so the extremes come closest
            // to the real text colour.
            QColor darkest = background;
            QColor lightest = background;
            for (int x = 0; x < cell.width(); ++x) {
                for (int y = 0; y < cell.height(); ++y) {
                    const QColor pixel = cell.pixelColor(x, y);
                    if (pixel.lightnessF() < darkest.lightnessF())
                        darkest = pixel;
                    if (pixel.lightnessF() > lightest.lightnessF())
                        lightest = pixel;
                }
            }
            // The text may be darker or lighter than its cell, so the extreme that stands out more
            // from the background counts as the text.
            const QColor text = testing::contrast(darkest, background) > testing::contrast(lightest, background)
                ? darkest
                : lightest;
            EXPECT_GE(testing::contrast(text, background), 4.5) << status->text().toStdString();
        }
        const QString folder = qEnvironmentVariable("CORVALIND_SHOTS_DIR");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            EXPECT_TRUE(frame.grab().save(folder + u"/estimate-list-%1-700.png"_s.arg(QLatin1String(theme.name))));
        }
    }
    applyTheme(lightScheme({}));
}

} // namespace
} // namespace corvalind
