#pragma once

#include "features/customers/blocs/add_customer_bloc.h"
#include "features/customers/screens/add_customer_screen.h"

#include <QWidget>

#include <functional>
#include <memory>

class QBoxLayout;
class QStackedWidget;

namespace corvalind {

class ContainerIconButton;
class CustomTextField;

// What the self-registration kiosk needs of the application.
struct SelfAddCustomerInputs
{
    // The shop's kiosk PIN as it stands now; the kiosk neither opens nor lets anyone out without one.
    std::function<QString()> exitPin{};
    // A new editor state holder for one registration in that language (kiosk mode, no customer).
    std::function<std::shared_ptr<AddCustomerBloc>(Language)> newRegistration{};
    // The editor page's inputs (the shop, its connection).
    AddCustomerScreenInputs editor{};
    // Leaves the kiosk (back to the settings).
    std::function<void()> leave{};
};

// Customers register themselves: four language tiles open the customer form in that language; after a save
// the tiles greet the next customer. Staff leave with the shop's PIN.
class SelfAddCustomer : public QWidget
{
    Q_OBJECT
public:
    explicit SelfAddCustomer(SelfAddCustomerInputs inputs, QWidget *parent = nullptr);

    // Opens the form in that language (a tap on its tile).
    void startRegistration(Language language);
    // The back arrow: shows the PIN card.
    void askForPin();
    // "Bestätigen" with the PIN field as typed; true when the kiosk was left.
    bool confirmPin();
    void cancelPin();

    // The parts, for tests.
    QList<QWidget *> tiles() const { return m_tiles; }
    QBoxLayout *tileLayout() const { return m_tileLayout; }
    QWidget *pinCard() const { return m_pinOverlay; }
    CustomTextField *pinField() const { return m_pin; }
    AddCustomerScreen *form() const { return m_form; }
    QWidget *missingPinNotice() const { return m_missingPin; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void finishRegistration(Language language, bool saved);
    void arrangeTiles();

    SelfAddCustomerInputs m_inputs;
    QStackedWidget *m_stack;
    QWidget *m_choice = nullptr;
    QWidget *m_missingPin = nullptr;
    QBoxLayout *m_tileLayout = nullptr;
    QList<QWidget *> m_tiles;
    QWidget *m_pinOverlay = nullptr;
    CustomTextField *m_pin = nullptr;
    AddCustomerScreen *m_form = nullptr;
};

} // namespace corvalind
