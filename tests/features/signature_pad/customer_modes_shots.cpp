// Pictures of the customer-facing screens for review, by hand: `customer_modes_shots <folder>` writes the pad while
// idle with the offers, while the customer signs and while they draw a pattern, and the television with its
// counter, over a small shop on the local server.
#include "components/offer_card.h"
#include "features/signature_pad/screens/code_pad.h"
#include "features/signature_pad/screens/signature_screen.h"
#include "features/signature_pad/screens/signature_view.h"
#include "features/tv_mode/screens/television_screen.h"
#include "repositories/job_repository/appwrite_job_repository.h"
#include "repositories/signature_repository/appwrite_signature_repository.h"
#include "support/await_task.h"
#include "support/shot_stage.h"
#include "widgets/pattern_input.h"
#include "widgets/signature_field.h"

#include <QApplication>
#include <QBuffer>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTest>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

// A picture for an offer: a sunset of circles.
QByteArray offerPicture()
{
    // A new QImage starts with undefined pixels, so the gradient has to fill the whole rectangle
    // before the sun and the ground are drawn over it.
    QImage image(1280, 544, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 544);
    sky.setColorAt(0, QColor(0xFF2E3A87));
    sky.setColorAt(1, QColor(0xFFF08A4B));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xFFFFD36E));
    painter.drawEllipse(QPointF(900, 420), 160, 160);
    painter.setBrush(QColor(0xFF1B1F3B));
    painter.drawRect(0, 460, 1280, 84);
    // The painting is ended before the image is encoded; otherwise the painter would stay active
    // on it until the function returns.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

// One offer relies on its colours alone, the other brings a picture. The waits for the pad and for
// the television both look for exactly two offers, so a third one here means changing both numbers
// there.
void makeOffers(const ShotShop &stage)
{
    AppwriteOfferRepository offers(stage.scope);
    await(offers.createOffer(Offer{.offerName = u"Display"_s,
                                   .line1 = u"Nur im Dezember"_s,
                                   .line2 = u"Displaytausch -20 %"_s,
                                   .line3 = u"für alle Smartphones"_s,
                                   .color1 = QColor(0xFF4042E2),
                                   .color2 = QColor(0xFFE73A60),
                                   .textColor = Qt::white}));
    await(offers.createOffer(Offer{.offerName = u"Akku"_s,
                                   .line1 = u"Ihr Akku hält nicht mehr?"_s,
                                   .line2 = u"Akkutausch ab 49 €"_s,
                                   .line3 = u"in 60 Minuten fertig"_s,
                                   .textColor = QColor(0xFFFFE082)},
                             offerPicture()));
}

Job intakeJob()
{
    Job job;
    job.number = u"1042"_s;
    job.modell = u"Fernwerk F12"_s;
    job.imei = u"356938035643809"_s;
    job.additions = u"Ladekabel, Hülle"_s;
    job.repairCost = u"150 Euro"_s;
    job.id = u"job-1042"_s;
    job.error = {Error{.name = u"Display gebrochen"_s}, Error{.name = u"Akku schwach"_s}};
    return job;
}

// Sends the events straight to the widget, each handled before the next is sent, so no real
// pointer or window focus is involved. The list must hold at least one point, because the press
// takes the first and the release the last. The first point is sent twice, once as the press and
// once as a move.
void drag(QWidget *widget, const QList<QPointF> &points)
{
    const auto send = [widget](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &event);
    };
    send(QEvent::MouseButtonPress, points.first(), Qt::LeftButton);
    for (const QPointF &point : points)
        send(QEvent::MouseMove, point, Qt::LeftButton);
    // The buttons are those still held after the event, so a release of the only button carries
    // none.
    send(QEvent::MouseButtonRelease, points.last(), Qt::NoButton);
}

// A signature-like line.
QList<QPointF> scribble(const QSize &size)
{
    // 121 points with t from 0 to 1, as shares of the field so that the line fits any size. On a
    // field 1000 wide x runs from 100 to 850. The sine makes nearly three waves that flatten to
    // half their height, while the last term lifts the line by a tenth of the height towards its
    // end.
    QList<QPointF> points;
    for (int i = 0; i <= 120; ++i) {
        const double t = i / 120.0;
        points << QPointF(size.width() * (0.1 + 0.75 * t),
                          size.height() * (0.55 + 0.18 * std::sin(t * 18) * (1 - t * 0.5) - 0.1 * t));
    }
    return points;
}

// The page with the dialog laid over it where it stands.
void saveWithDialog(QWidget &page, QWidget *dialog, const QString &name)
{
    // The condition never holds, so this is a plain wait of 300 ms before the pictures are taken.
    waitUntil([] { return false; }, 300);
    // Grabbing the page renders it and its children only. The dialog is a window of its own, so it
    // is grabbed separately and painted on top.
    QPixmap picture = page.grab();
    QPainter painter(&picture);
    painter.drawPixmap(dialog->mapTo(dialog->window(), QPoint(0, 0)) - page.mapTo(page.window(), QPoint(0, 0)),
                       dialog->grab());
    painter.end();
    picture.save(name);
    std::printf("%s\n", qPrintable(name));
}

} // namespace

// Takes the pictures in a fixed order, pad first and television second. Each request is cancelled
// before the next step, so the signature request does not stay queued in front of the code
// request. Without a folder it ends with 2 before anything is set up.
int main(int argc, char **argv)
{
    // Qt chooses its platform when the application object is constructed, so a preference has to
    // be in place before that.
    preferOffscreen();
    QApplication app(argc, argv);
    const std::optional<QString> folder = shotFolder(argc, argv, "customer_modes_shots");
    if (!folder)
        return 2;
    ShotShop stage;
    makeOffers(stage);
    const QDir out(*folder);

    auto requests = std::make_shared<AppwriteSignatureRepository>(stage.scope);
    // The pad reads from the same repository object through which the requests are created below.
    // Its number, 1, has to match the one given to the intake and to the code request.
    auto pad = std::make_shared<SignatureBloc>(std::make_shared<AppwriteOfferRepository>(stage.scope), requests, 1);
    SignatureScreen padPage(
        pad,
        {.exitPin = u"4711"_s,
         .notices = {StoreNotice{
             .groups = {}, .message = u"Für Datenverlust wird keine Haftung übernommen."_s, .errorBased = false}},
         .showImei = true,
         .enableNoCode = true},
        {});
    padPage.resize(1280, 800);
    padPage.show();
    startSignaturePad(pad);
    waitUntil([&] { return pad->isIdle() && pad->state().offers.size() == 2; }, 10000);
    saveShot(padPage, out.filePath(u"pad_idle_offers.png"_s));

    // The package is made from a job in memory, and the customer's name is added before the
    // request is created from it.
    JobToSign intake = JobToSign::packageJobForSigning(intakeJob(), std::nullopt, 1, SignatureType::jobCreated);
    intake.customerName = u"Erika Muster"_s;
    const JobToSign signing = await(requests->createRequest(intake));
    // The request exists once the call above returns, but the pad takes it up on its own, so the
    // view has to be waited for.
    waitUntil([&] { return padPage.signatureView() != nullptr; }, 10000);
    SignatureField *field = padPage.signatureView()->field();
    drag(field, scribble(field->size()));
    saveShot(padPage, out.filePath(u"pad_signing.png"_s));
    await(requests->cancelRequest(signing, false));

    const JobToSign code = await(requests->createRequest(JobToSign::codeRequest(1)));
    waitUntil([&] { return padPage.codePad() != nullptr; }, 10000);
    saveShot(padPage, out.filePath(u"pad_code_choice.png"_s));
    // The button is looked up by its object name, not by the text it shows.
    padPage.codePad()->findChild<QPushButton *>(u"Muster"_s)->click();
    QWidget *dialog = nullptr;
    // The dialog is not a child of the page, so it is searched among the application's windows; it
    // must also be visible, as a hidden one could not be drawn on. If none appears in time, the
    // pointer stays null and this picture is left out.
    waitUntil([&] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->objectName() == u"codeDialog"_s && top->isVisible())
                dialog = top;
        return dialog != nullptr;
    });
    if (dialog) {
        auto *pattern = dialog->findChild<PatternInput *>();
        // One stroke through seven cells, with a move at each centre and none in between.
        drag(pattern,
             {pattern->cellCentre(1), pattern->cellCentre(2), pattern->cellCentre(3), pattern->cellCentre(5),
              pattern->cellCentre(7), pattern->cellCentre(8), pattern->cellCentre(9)});
        saveWithDialog(padPage, dialog, out.filePath(u"pad_pattern.png"_s));
        dialog->close();
    }
    await(requests->cancelRequest(code, false));
    pad->close();

    Store store;
    // The wait for the television looks for the same 1250, so the two numbers have to change
    // together.
    store.jobOffset = 1250;
    auto tv = std::make_shared<TelevisionBloc>(std::make_shared<AppwriteJobRepository>(stage.scope),
                                               std::make_shared<AppwriteOfferRepository>(stage.scope), store);
    TelevisionScreen tvPage(tv, {});
    tvPage.resize(1280, 720);
    tvPage.show();
    startTelevision(tv);
    waitUntil([&] { return tv->isIdle() && tv->state().count == 1250 && tv->state().offers.size() == 2; }, 10000);
    // The state is complete here, but it says nothing of what is still moving on the screen, so a
    // fixed time passes before the picture.
    waitUntil([] { return false; }, 2500);
    saveShot(tvPage, out.filePath(u"tv.png"_s));
    // This picture is timed from the event, 2.2 seconds after it, and does not wait for any state.
    tv->add(television::Animation{});
    waitUntil([] { return false; }, 2200);
    saveShot(tvPage, out.filePath(u"tv_new_job.png"_s));
    tv->close();
    return 0;
}
