#pragma once

#include "features/kiosk/blocs/kiosk_bloc.h"
#include "repositories/store_repository/models/store.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace corvalind {

class KioskProgress;
class KioskSummaryPanel;
class LoadingOverlay;
class SignatureField;

// What the shop set for its kiosk.
struct KioskSettings
{
    bool showPrices = true;
    bool forcePin = false;
    bool showIMEI = true;
    QString exitPin; // the shop's PIN that ends the kiosk mode
    QString shopName; // greets the customer above the steps
    std::optional<CustomNames> customNames; // the shop's own names for default labels
    QList<StoreNotice> notices; // the shop's footer notices, those for the device and faults under the signature
    std::optional<QString> branchId; // the signed-in user's branch, which the jobs taken in here belong to
    // Loads a manufacturer's logo from its address; none leaves the tiles without logos.
    std::function<QCoro::Task<std::optional<QImage>>(QString)> loadLogo;
};

// The kiosk on the shop's tablet: a start page with the three ways in (a new device, a regular customer, a
// business customer), then one step of the intake at a time on the shop's colours, its number, title and
// hint over large tiles to tap, the arrows beside the title, and the exit that needs the shop's PIN. Controls
// carry object names ("choice:<text>", "fault:<name>", "field:<name>", "summary:<card>", "next", "back") so the
// steps can be driven by touch, keyboard, mouse and tests alike.
class KioskScreen : public QWidget
{
    Q_OBJECT

public:
    KioskScreen(std::shared_ptr<KioskBloc> bloc, KioskSettings settings, QWidget *parent = nullptr);

    // Asks for the exit PIN (ExitPinQuestion); the kiosk ends with the right one.
    void askToLeave();
    // Ends the kiosk when `pin` is the shop's PIN; whether it did.
    bool leaveWith(const QString &pin);

Q_SIGNALS:
    void left();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildHead();
    void startSteps();
    void backToStart();
    void renderStart(const KioskState &state);
    QCoro::Task<> askSignIn(bool business);
    void addShopLogo();
    void fitShopLogo();
    void addManufacturers(const KioskState &state);
    void showLogo(QWidget *tile, const QString &address);
    void render(const KioskState &state);
    void renderHead(const KioskState &state);
    void renderStep(const KioskState &state);
    void clearStep();
    void addChoices(const QStringList &choices, const QString &chosen, int itemWidth,
                    const std::function<void(const QString &)> &choose);
    // Tiles showing `labels` that choose by `keys`: two models of one name are still two choices.
    void addKeyedChoices(const QStringList &labels, const QStringList &keys, const QString &chosenKey, int itemWidth,
                         const std::function<void(const QString &)> &choose);
    void renderFaults(const KioskState &state);
    void renderDetails(const KioskState &state);
    void renderContact();
    void renderSummary(const KioskState &state);
    void renderSubmitted(const KioskState &state);
    void renderError(const KioskState &state);
    QWidget *field(const QString &name, const QString &label, QString KioskTexts::*text);
    QWidget *notesField(const QString &name, const QString &label, QString KioskTexts::*text, int limit);
    void addFieldRow(const QList<QWidget *> &fields);
    QWidget *codeChooser();
    bool canContinue(const KioskState &state) const;
    void submit();

    std::shared_ptr<KioskBloc> m_bloc;
    KioskSettings m_settings;
    KioskProgress *m_progress = nullptr;
    QLabel *m_stepLabel = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QLabel *m_notice = nullptr;
    QVBoxLayout *m_step = nullptr;
    QPushButton *m_exit = nullptr;
    QPushButton *m_back = nullptr;
    QPushButton *m_next = nullptr;
    QPointer<SignatureField> m_signature;
    QPointer<QPushButton> m_send;
    LoadingOverlay *m_busy = nullptr;
    KioskSummaryPanel *m_summary = nullptr;
    QPointer<QLabel> m_shopLogo;
    QPixmap m_shopLogoImage;
    KioskStatus m_rendered = KioskStatus::error;
    bool m_started = false; // false while the start page is shown
    bool m_doneMarkPlayed = false; // the confirmation's check was drawn for this customer
};

} // namespace corvalind
