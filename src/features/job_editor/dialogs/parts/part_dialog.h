#pragma once

#include "features/job_editor/blocs/add_part_job/add_part_job_bloc.h"
#include "repositories/part_repository/part_repo.h"

#include <QLabel>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace corvalind {

class ContainerIconButton;
class CustomTextField;
class LoadingOverlay;

// Opens the delivery note a piece came in with (the inventory's page); completes when it was closed.
using OpenDeliveryNote = std::function<QCoro::Task<>(QWidget *context, QString pieceId)>;

// What the used-parts dialog needs of the job editor, as plain values.
struct PartDialogInputs
{
    std::optional<QString> deviceId{}; // the job's catalogue device
    QStringList usedParts{}; // the ids of the pieces the job stores
    std::shared_ptr<PartRepository> parts{};
    // Empty while the inventory's pages are not part of the application: a tap then says so.
    OpenDeliveryNote openDeliveryNote{};
};

// A label that shows at most two lines of its text and ends a longer one with "…".
class TwoLineLabel : public QLabel
{
    Q_OBJECT
public:
    TwoLineLabel(const QString &text, QWidget *parent);
    QString fullText() const { return m_text; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_text;
};

// The card of a piece or a product in the parts dialogs: its texts as lines and a two-line description.
class PartListCard : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    QStringList lines() const; // the texts as shown, for tests

protected:
    void paintEvent(QPaintEvent *event) override;
};

// One recorded piece: its short code, product number, name and description, and a red delete icon. A tap
// on the card opens the piece's delivery note.
class PieceCard : public PartListCard
{
    Q_OBJECT
public:
    PieceCard(const PieceOfPart &entry, QWidget *parent);
    const IndividualPart &piece() const { return m_piece; }

Q_SIGNALS:
    void removeRequested(const IndividualPart &piece);
    void openRequested(const IndividualPart &piece);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    IndividualPart m_piece;
};

// The used parts of a job: a piece by its code, or a product from the search; the list of recorded pieces;
// "Bestätigen" hands their ids to the editor.
class PartDialog : public QWidget
{
    Q_OBJECT
public:
    PartDialog(std::shared_ptr<AddPartJobBloc> bloc, OpenDeliveryNote openDeliveryNote, QWidget *parent = nullptr);

    const std::shared_ptr<AddPartJobBloc> &bloc() const { return m_bloc; }
    CustomTextField *idField() const { return m_idField; }
    QWidget *searchButton() const { return m_searchButton; }
    QString countHeading() const { return m_countHeading->text(); }
    QList<PieceCard *> cards() const;
    ContainerIconButton *confirmButton() const { return m_confirm; }
    // Shown while the job's stored pieces could not be read: why "Bestätigen" waits, and "Erneut laden".
    QWidget *loadFailure() const { return m_loadFailure; }
    bool showsProgress() const;

    // Room for a few pieces from the start: the dialog is sized when it opens, before the job's pieces are loaded.
    QSize sizeHint() const override;
    int heightForWidth(int width) const override;

Q_SIGNALS:
    // "Bestätigen": the ids of the recorded pieces in list order.
    void confirmed(const QStringList &pieceIds);
    void closeRequested();

private:
    QWidget *makeLoadFailure();
    void render(const AddPartJobState &state);
    void react(const AddPartJobState &state);
    void submitId();
    QCoro::Task<> openSearch();
    QCoro::Task<> askAboutLastPiece();
    QCoro::Task<> openDeliveryNote(IndividualPart piece);

    std::shared_ptr<AddPartJobBloc> m_bloc;
    OpenDeliveryNote m_openDeliveryNote;
    CustomTextField *m_idField = nullptr;
    QWidget *m_searchButton = nullptr;
    QLabel *m_countHeading = nullptr;
    QVBoxLayout *m_cardColumn = nullptr;
    ContainerIconButton *m_confirm = nullptr;
    QWidget *m_loadFailure = nullptr;
    LoadingOverlay *m_overlay = nullptr;
    bool m_searchOpen = false;
};

// Asks whether a piece that does not fit the job's device is to be used: true for "Ja", false for "Nein" or
// when the question is closed.
QCoro::Task<bool> askUsePieceForOtherDevice(QWidget *context);

// The used-parts dialog with a state holder of its own, loaded with the job's pieces. Answers the ids of
// the recorded pieces when the user confirmed, none when the dialog was closed (the changes made in it are
// then dropped). The editor takes the ids as the job's used parts and saves a stored job.
QCoro::Task<std::optional<QStringList>> showPartDialog(QWidget *parent, PartDialogInputs inputs);

} // namespace corvalind
