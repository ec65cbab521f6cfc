#pragma once

#include "components/rounded_panel.h"
#include "repositories/device_repository/models/error_price.h"
#include "repositories/error_repository/models/error.h"

#include <functional>

class QHBoxLayout;
class QLabel;

namespace corvalind {

class CustomTextField;
class PriceBox;
class ToggleSwitch;

// The card of one fault on the device editor: the switch that says whether the fault can be repaired on
// the device, the fault's name and its private (B2C) and business (B2B) price, as read-only chips or, while
// editing, as decimal fields. Every change goes out as the whole new entry through `onChanged`.
class ErrorPriceCard : public RoundedPanel
{
    Q_OBJECT
public:
    static constexpr int kWidth = 300;

    ErrorPriceCard(Error fault, ErrorPrice entry, bool editing, std::function<void(ErrorPrice)> onChanged,
                   QWidget *parent = nullptr);
    ~ErrorPriceCard() override;

    // Draws the entry; a field the user is typing in keeps its text.
    void setEntry(const ErrorPrice &entry, bool editing);

    const Error &fault() const { return m_fault; }
    const ErrorPrice &entry() const { return m_entry; }
    bool editing() const { return m_editing; }
    ToggleSwitch *enabledSwitch() const { return m_switch; }
    // Null unless editing.
    CustomTextField *privateField() const { return m_privateField; }
    CustomTextField *businessField() const { return m_businessField; }
    // Null while editing.
    PriceBox *privateBox() const { return m_privateBox; }
    PriceBox *businessBox() const { return m_businessBox; }

    // Takes the field's text into the entry, as leaving the field does.
    void commit(CustomTextField *field);

private:
    void rebuildPrices();
    void refreshTexts();
    CustomTextField *makeField(const QString &label);

    Error m_fault;
    ErrorPrice m_entry;
    bool m_editing = false;
    std::function<void(ErrorPrice)> m_onChanged;
    ToggleSwitch *m_switch = nullptr;
    QHBoxLayout *m_prices = nullptr;
    CustomTextField *m_privateField = nullptr;
    CustomTextField *m_businessField = nullptr;
    PriceBox *m_privateBox = nullptr;
    PriceBox *m_businessBox = nullptr;
};

ErrorPriceCard *errorPriceCard(std::function<void(ErrorPrice)> onChanged, Error fault, ErrorPrice entry, bool editing);

} // namespace corvalind
