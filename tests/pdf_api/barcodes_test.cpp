// The codes themselves: error correction as asked (it decides the symbol's size for a payload), and Code 128
// refusing what it cannot encode instead of failing the document.

#include "pdf_api/barcodes.h"

#include <gtest/gtest.h>

namespace corvalind::pdf {
namespace {

// Modules across a QR symbol: 21 for version 1, four more per version.
int qrModules(const QString &payload, QrLevel level)
{
    const BarcodeModules code = encodeQr(payload, level);
    qreal smallest = code.size.width();
    for (const QRectF &module : code.modules)
        smallest = std::min(smallest, std::min(module.width(), module.height()));
    return qRound(code.size.width() / smallest);
}

TEST(Barcodes, QrErrorCorrectionDecidesTheSymbolSize)
{
    const QString job = QStringLiteral("jb-65f1a2b3c4d5e6f7a8b9");
    EXPECT_EQ(qrModules(job, QrLevel::L), 25); // version 2
    EXPECT_EQ(qrModules(job, QrLevel::H), 29); // version 3: high correction needs more room
    EXPECT_EQ(qrModules(QStringLiteral("https://werkstatt.example/frontend/worker/store/17/1001/4711"), QrLevel::H),
              41);
}

TEST(Barcodes, Code128EncodesSerialNumbersAndRefusesWhatItCannotHold)
{
    struct Case
    {
        QString serial;
        bool encodes;
    };
    for (const Case &c : QList<Case>{{QStringLiteral("356938035643809"), true},
                                     {QStringLiteral("SN-AB/12 x"), true},
                                     {QString(), false},
                                     {QStringLiteral("Ωμέγα-7"), false}}) {
        SCOPED_TRACE(c.serial.toStdString());
        const std::optional<BarcodeModules> code = encodeCode128(c.serial);
        EXPECT_EQ(code.has_value(), c.encodes);
        if (code) {
            EXPECT_GT(code->modules.size(), 10);
        }
        // The block keeps its place either way, so the sheet below it does not move.
        EXPECT_DOUBLE_EQ(code128(c.serial, 130, 10)->height(462), 10.0);
    }
}

} // namespace
} // namespace corvalind::pdf
