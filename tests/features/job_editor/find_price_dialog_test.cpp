#include "components/custom_text_field.h"
#include "components/price_box.h"
#include "features/job_editor/dialogs/find_price/find_price_dialog.h"
#include "repositories/device_repository/appwrite_device_repository.h"
#include "repositories/error_repository/appwrite_error_repository.h"
#include "repositories/store_fixture.h"

#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace corvalind {
namespace {

using namespace Qt::StringLiterals;
using testing::await;
using testing::StoreTest;
using testing::waitUntil;

class FindPriceDialogTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        m_devices = std::make_shared<AppwriteDeviceRepository>(scope());
        m_errors = std::make_shared<AppwriteErrorRepository>(scope());
        m_display = await(m_errors->createError({.index = 1, .name = u"Display"_s}));
        m_akku = await(m_errors->createError({.index = 2, .name = u"Akku"_s}));
        m_kamera = await(m_errors->createError({.index = 3, .name = u"Kamera"_s}));
        Device phone;
        phone.group = u"Smartphone"_s;
        phone.manufacturer = u"Fernwerk"_s;
        phone.modell = u"F12"_s;
        // Kamera is switched off on this device; Akku has no entry at all.
        phone.errorPrices = QList<ErrorPrice>{{m_display.id, 189.0, 150.0, true},
                                              {m_kamera.id, 70.0, std::nullopt, false}};
        m_phone = await(m_devices->createDevice(phone));

        m_host.resize(900, 700);
        m_host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_host));
        m_result.emplace(showFindPriceDialog(&m_host, {.devices = m_devices, .errors = m_errors}));
        QDialog *window = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (window = m_host.findChild<QDialog *>(u"findPriceDialog"_s)); }));
        m_dialog = window->findChild<FindPriceDialog *>();
    }
    void TearDown() override
    {
        for (QDialog *dialog : m_host.findChildren<QDialog *>())
            dialog->reject();
        EXPECT_TRUE(waitUntil([this] { return !m_result || m_result->isReady(); })) << "the dialog has ended";
        m_devices.reset();
        m_errors.reset();
        StoreTest::TearDown();
    }

    // Types into the field and waits for the server's suggestions (the row without choice comes last).
    void typeAndWait(CustomTextField *field, const QString &text, int rows)
    {
        field->lineEdit()->setFocus();
        QTest::keyClicks(field->lineEdit(), text);
        ASSERT_TRUE(waitUntil([field, rows] { return field->suggestionsShown() && field->rowCount() == rows; }))
            << field->rowCount();
    }
    QStringList rowsOf(CustomTextField *field)
    {
        QStringList rows;
        for (int row = 0; row < field->rowCount(); ++row)
            rows << field->rowText(row);
        return rows;
    }
    void chooseDevice()
    {
        typeAndWait(m_dialog->deviceField(), u"F12"_s, 2);
        m_dialog->deviceField()->activateRow(0);
        ASSERT_TRUE(waitUntil([this] { return m_dialog->errorField()->isVisible(); }));
    }

    std::shared_ptr<AppwriteDeviceRepository> m_devices;
    std::shared_ptr<AppwriteErrorRepository> m_errors;
    Error m_display, m_akku, m_kamera;
    Device m_phone;
    QWidget m_host;
    std::optional<QCoro::Task<bool>> m_result;
    FindPriceDialog *m_dialog = nullptr;
};

TEST_F(FindPriceDialogTest, DeviceThenFaultShowsThePrice)
{
    ASSERT_NE(m_dialog, nullptr);
    EXPECT_FALSE(m_dialog->errorField()->isVisible());
    EXPECT_EQ(m_dialog->priceChip(), nullptr);

    chooseDevice();
    EXPECT_EQ(m_dialog->deviceField()->text(), m_phone.toString());
    ASSERT_TRUE(waitUntil([this] { return m_dialog->deviceMark()->isVisible(); }));
    EXPECT_EQ(m_dialog->deviceMark()->toolTip(), u"Es ist ein\nGerät ausgewählt"_s);

    // The fault switched off on this device is not offered.
    typeAndWait(m_dialog->errorField(), u"a"_s, 3);
    const QStringList rows = rowsOf(m_dialog->errorField());
    EXPECT_EQ(rows, (QStringList{u"Display"_s, u"Akku"_s, u"Kein Fehler"_s}));
    // While the price is read, the dialog shows that it is working.
    std::optional<bool> progressWhileLoading;
    m_dialog->bloc()->subscribe(m_dialog,
                                [this, &progressWhileLoading](const FindPriceState &, const FindPriceState &next) {
                                    if (next.status == FindPriceStatus::loading)
                                        progressWhileLoading = m_dialog->showsProgress();
                                });
    m_dialog->errorField()->activateRow(int(rows.indexOf(u"Display"_s)));
    ASSERT_TRUE(waitUntil([this] { return m_dialog->priceChip() != nullptr; }));
    EXPECT_EQ(m_dialog->priceChip()->text(), u"189,00 €"_s);
    EXPECT_EQ(progressWhileLoading, true);
    EXPECT_FALSE(m_dialog->showsProgress());
    EXPECT_TRUE(m_dialog->errorMark()->isVisible());
    if (const QString shots = qEnvironmentVariable("CORVALIND_SHOTS"); !shots.isEmpty())
        m_dialog->parentWidget()->grab().save(QDir(shots).filePath(u"price-finder-light.png"_s));

    // Passing through the device field without typing keeps the device and its fault.
    m_dialog->deviceField()->lineEdit()->setFocus();
    ASSERT_TRUE(waitUntil([this] { return m_dialog->deviceField()->lineEdit()->hasFocus(); }));
    m_dialog->errorField()->lineEdit()->setFocus();
    ASSERT_TRUE(waitUntil([this] { return m_dialog->errorField()->lineEdit()->hasFocus(); }));
    ASSERT_TRUE(waitUntil([this] { return m_dialog->bloc()->isIdle(); }));
    ASSERT_NE(m_dialog->priceChip(), nullptr);
    EXPECT_EQ(m_dialog->priceChip()->text(), u"189,00 €"_s);

    // A fault without an entry on the device costs 0.
    m_dialog->errorField()->lineEdit()->clear();
    typeAndWait(m_dialog->errorField(), u"Akku"_s, 2);
    m_dialog->errorField()->activateRow(0);
    ASSERT_TRUE(waitUntil([this] { return m_dialog->priceChip() && m_dialog->priceChip()->text() == u"0,00 €"_s; }));

    // Typing into the device field drops the device: no fault field, no price.
    m_dialog->deviceField()->lineEdit()->setFocus();
    QTest::keyClick(m_dialog->deviceField()->lineEdit(), Qt::Key_Backspace);
    ASSERT_TRUE(waitUntil([this] { return !m_dialog->errorField()->isVisible(); }));
    EXPECT_EQ(m_dialog->priceChip(), nullptr);
    EXPECT_FALSE(m_dialog->deviceMark()->isVisible());

    // The close icon ends the dialog with false.
    QTest::mouseClick(m_dialog->findChild<QToolButton *>(u"closeButton"_s), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return m_result->isReady(); }));
    EXPECT_FALSE(await(std::move(*m_result)));
}

TEST_F(FindPriceDialogTest, LeavingTheDeviceFieldOnTheRowWithoutChoiceEmptiesIt)
{
    ASSERT_NE(m_dialog, nullptr);
    typeAndWait(m_dialog->deviceField(), u"F1"_s, 2);
    QTest::keyClick(m_dialog->deviceField()->lineEdit(), Qt::Key_Down);
    EXPECT_EQ(m_dialog->deviceField()->highlightedRow(), 1);
    m_dialog->deviceField()->lineEdit()->clearFocus();
    ASSERT_TRUE(waitUntil([this] { return m_dialog->deviceField()->text().isEmpty(); }));
    // The field reports its loss of focus at once; what it sent is handled once the dialog's state is idle.
    ASSERT_TRUE(waitUntil([this] { return m_dialog->bloc()->isIdle(); }));
    EXPECT_FALSE(m_dialog->errorField()->isVisible());

    // Leaving it with the device highlighted picks nothing either: only a tap or Enter chooses.
    typeAndWait(m_dialog->deviceField(), u"F1"_s, 2);
    EXPECT_EQ(m_dialog->deviceField()->highlightedRow(), 0);
    m_dialog->deviceField()->lineEdit()->clearFocus();
    ASSERT_TRUE(waitUntil([this] { return m_dialog->deviceField()->text().isEmpty(); }));
    // The field reports its loss of focus at once; what it sent is handled once the dialog's state is idle.
    ASSERT_TRUE(waitUntil([this] { return m_dialog->bloc()->isIdle(); }));
    EXPECT_FALSE(m_dialog->errorField()->isVisible());
}

} // namespace
} // namespace corvalind
