#pragma once

#include "features/job_editor/blocs/add_part_job/add_part_job_bloc.h"
#include "features/job_editor/dialogs/parts/part_dialog.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

class QVBoxLayout;

namespace corvalind {

class CustomTextField;
class LoadingOverlay;

// The stock mark of a product: a green check mark (enough in stock), an amber warning sign (not enough) or a
// red cross (none), with the matching tooltip.
class StockMark : public QWidget
{
    Q_OBJECT
public:
    StockMark(PartAvailabilityStatus status, QWidget *parent);
    PartAvailabilityStatus status() const { return m_status; }
    QSize sizeHint() const override { return {28, 28}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PartAvailabilityStatus m_status;
};

// One product found: stock mark and count, storage place, number, name, description and a button that adds a
// free piece at once; a click on the row adds it as well.
class ProductCard : public PartListCard
{
    Q_OBJECT
public:
    ProductCard(const Part &part, QWidget *parent);
    const Part &part() const { return m_part; }
    QWidget *addButton() const { return m_add; }

Q_SIGNALS:
    void addRequested(const Part &part);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Part m_part;
    QWidget *m_add = nullptr;
};

// "Teile finden": searches the catalogue as the user types and shows where each product is stored.
class PartSearchDialog : public QWidget
{
    Q_OBJECT
public:
    explicit PartSearchDialog(std::shared_ptr<AddPartJobBloc> bloc, QWidget *parent = nullptr);

    CustomTextField *queryField() const { return m_queryField; }
    QList<ProductCard *> cards() const;
    bool showsProgress() const;

    // Room for a few results from the start: the dialog is sized when it opens, before anything is found.
    QSize sizeHint() const override;
    int heightForWidth(int width) const override;

Q_SIGNALS:
    void added();
    void closeRequested();

private:
    void render(const AddPartJobState &state);

    std::shared_ptr<AddPartJobBloc> m_bloc;
    CustomTextField *m_queryField = nullptr;
    QVBoxLayout *m_cardColumn = nullptr;
    LoadingOverlay *m_overlay = nullptr;
};

// Shows the search on the parts dialog's state holder; true when a product was added, false otherwise.
QCoro::Task<bool> showPartSearchDialog(QWidget *parent, std::shared_ptr<AddPartJobBloc> bloc);

} // namespace corvalind
