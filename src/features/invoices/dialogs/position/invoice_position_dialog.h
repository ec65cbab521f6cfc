#pragma once

#include "features/invoices/blocs/position/position_form.h"
#include "repositories/invoice_repository/models/invoice_position.h"
#include "repositories/part_repository/models/part.h"

#include <QList>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QToolButton;

namespace corvalind {

class ContainerIconButton;
class CustomTextField;
class PartRepository;

struct InvoicePositionInputs
{
    std::shared_ptr<PartRepository> parts{};
    QList<Tax> taxes{}; // the shop's rates, in their order
    QList<InvoicePosition> positions{}; // the invoice's positions as they stand
    std::optional<InvoicePosition> position{}; // the position edited; none for a new one
    std::optional<int> index{}; // its place in `positions`
};

// What the editor turns into its position change: the position, and the index it replaces (none: append).
struct InvoicePositionResult
{
    InvoicePosition position{};
    std::optional<int> index{};
};

// Adds or changes a position of a new invoice: a product of the catalogue, or a free position with name,
// description, prices and rate. Pieces are asked for one by one when the product tracks them.
class InvoicePositionDialog : public QWidget
{
    Q_OBJECT
public:
    explicit InvoicePositionDialog(InvoicePositionInputs inputs, QWidget *parent = nullptr);

    CustomTextField *productField() const { return m_product; }
    QToolButton *deselectButton() const { return m_deselect; }
    CustomTextField *nameField() const { return m_name; }
    CustomTextField *descriptionField() const { return m_description; }
    CustomTextField *priceField(invoice_position::PriceField field) const;
    QComboBox *taxBox() const { return m_tax; }
    CustomTextField *countField() const { return m_count; }
    ContainerIconButton *saveButton() const { return m_save; }
    QWidget *freeBlock() const { return m_free; }
    // The texts of the product's chips ("Verfügbar", "B2B (Netto)", "B2C (Brutto)"), by title.
    QStringList chipTexts() const;
    const std::optional<Part> &selectedPart() const { return m_selected; }
    // The pieces of the units are being asked for; saving again waits until that has ended.
    bool isAskingForPieces() const { return m_saving; }

    // Chooses a product as a pick in the product field would.
    void choose(std::optional<Part> product);

Q_SIGNALS:
    void saved(const InvoicePositionResult &result);
    void closeRequested();

private:
    void buildCountField(const QString &text);
    void showProduct();
    void keepInStep(invoice_position::PriceField field);
    double currentRate() const;
    QCoro::Task<> save();

    InvoicePositionInputs m_inputs;
    std::optional<Part> m_selected;
    QStringList m_pieces;
    CustomTextField *m_product = nullptr;
    QToolButton *m_deselect = nullptr;
    QWidget *m_chips = nullptr;
    QHBoxLayout *m_chipRow = nullptr;
    QWidget *m_free = nullptr;
    CustomTextField *m_name = nullptr;
    CustomTextField *m_description = nullptr;
    QList<CustomTextField *> m_prices; // in the order of PriceField
    QComboBox *m_tax = nullptr;
    QHBoxLayout *m_countHolder = nullptr;
    CustomTextField *m_count = nullptr;
    ContainerIconButton *m_save = nullptr;
    bool m_saving = false;
    bool m_syncing = false;
};

// The position saved, or none when the dialog was closed without saving.
QCoro::Task<std::optional<InvoicePositionResult>> showInvoicePositionDialog(QWidget *parent,
                                                                            InvoicePositionInputs inputs);

} // namespace corvalind
