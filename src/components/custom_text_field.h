#pragma once

#include "components/text_field_rules.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QIcon>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QVBoxLayout;

namespace corvalind {

class RoundedPanel;
class TapOutsideWatcher;

// One page of a suggestion source: the total count (unused by the field) and the items to offer,
// the shape of a repository's paged query.
struct SuggestionResult
{
    int total = 0;
    QVariantList items{};
};

using SuggestionSource = std::function<QCoro::Task<SuggestionResult>(QString)>;

struct CustomTextFieldOptions
{
    QString label{};
    // The label's gender, for the article of the messages that name it (masculine and neuter read alike).
    Genus labelGenus = Genus::masculine;
    // One item, where the label names several ("Geräte"): the row that creates one names it.
    QString itemName{};
    CustomKeyboardType keyboardType = CustomKeyboardType::text;
    bool allowNegative = false;
    bool required = false;
    bool obscureText = false;
    int labelSpacing = 15;
    std::optional<int> width{};
    std::optional<int> maxHeight{};
    std::optional<int> minHeight{};
    bool isDense = false;
    std::optional<QColor> fillColor{};
    bool enabled = true;
    bool fillOnSelect = true;
    std::function<void()> onChanged{};
    std::function<void()> onFinished{};
    std::function<void()> onSubmitted{};
    // Called when the field loses the focus. Leaving never picks a suggestion: a field with suggestions passes
    // the list offered to a text typed and not picked, with the row just past its items (no item), and nothing
    // when the user did not type, so the owner can drop what a typed text stood for.
    std::function<void(std::optional<SuggestionResult>, int)> onFocusLost{};
    // A field without suggestions reports the loss of the focus after the pointer was over it only with this.
    bool commitAfterMouse = false;
    std::optional<QFont> textFont{};
    std::optional<QColor> textColor{};
    QString description{};
    bool labelAsHint = false;
    bool showLabel = true;
    bool finishOnTapOutside = true;
    std::optional<int> maxLength{};
    QWidget *suffix = nullptr;
    QIcon icon{};
    QWidget *trailingTooltip = nullptr;
    QWidget *leadingTooltip = nullptr;
    bool showNone = false;
    SuggestionSource suggestions{};
    std::optional<QVariant> selected{};
    std::function<QCoro::Task<>(QVariant)> onDelete{};
    std::function<void()> onCreate{};
    std::function<void(std::optional<QVariant>)> onSelected{};
    std::optional<QVariantList> chips{};
    bool multiSelect = false;
    std::function<QWidget *(const QVariant &)> suggestionBuilder{};
    std::function<QWidget *(const QVariant &)> trailingBuilder{};
    std::function<std::optional<QString>()> extraValidator{};
    // Keeps the room of one message line below the box even while there is no message, so a form does not
    // jump when a message comes or goes.
    bool reserveMessageSpace = false;
    std::function<QString(const QVariant &)> chipLabel{};
    std::function<void(bool)> onSuggestionHover{};
    // An item's text form; QVariant::toString() when absent.
    std::function<QString(const QVariant &)> itemText{};
};

// The one text input of the application: label row, rounded input box, chips of a multiple choice and a
// list of suggestions driven by mouse or arrow keys and Enter, with the field's own German validation.
class CustomTextField : public QWidget
{
    Q_OBJECT
public:
    explicit CustomTextField(CustomTextFieldOptions options, QWidget *parent = nullptr);
    ~CustomTextField() override;

    QString text() const;
    // Sets the text as the owner's change (no onChanged).
    void setText(const QString &text);
    const CustomTextFieldOptions &options() const { return m_options; }
    void setSelected(std::optional<QVariant> selected);
    void setChips(std::optional<QVariantList> chips);
    void setFieldEnabled(bool enabled);
    // Whether the field must be filled in (its label shows the required mark); for forms whose rules change.
    void setRequired(bool required);

    // Runs the validation; shows and returns the message, or nothing when the field is valid.
    std::optional<QString> validate();
    // The form's save step.
    void save();
    // Validates every field (all of them, so each shows its message); true when all are valid.
    static bool validateAll(const QList<CustomTextField *> &fields);

    // Inspection, for owners and tests.
    QWidget *input() const;
    QLineEdit *lineEdit() const { return m_line; }
    QString labelRowText() const;
    QString errorText() const;
    bool suggestionsShown() const;
    int rowCount() const;
    int highlightedRow() const { return m_highlighted; }
    QString rowText(int row) const;
    // The widget of a row while it is in or near the visible part of the list, else null.
    QWidget *rowWidget(int row) const;
    QWidget *chipWidget(int index) const;
    const std::optional<SuggestionResult> &cachedResult() const { return m_cached; }
    bool pointerMode() const { return m_pointerMode; }

    // Activates a row as a tap or Enter on it would.
    void activateRow(int row);

Q_SIGNALS:
    // The suggestion list was drawn anew (after a result arrived or the highlight moved).
    void suggestionsUpdated();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class RowKind { Item, Create, None };

    void buildLabelRow(QVBoxLayout *column);
    void buildInput(QHBoxLayout *row);
    void buildChips();
    QWidget *makeChip(const QVariant &item);
    void buildSuggestionArea();
    void buildMessageLine();

    QString itemText(const QVariant &item) const;
    void updateLabelRow();
    void onTextEdited();
    void onEditingCompleted();
    void onSubmitted();
    void onFocusChanged(bool gained);
    void onTapOutside();
    void reportFocusLost();
    void closeList();
    bool claimsKey(const QKeyEvent &event) const;
    bool handleKey(const QKeyEvent &event);
    void moveHighlight(int delta);
    void scrollToRow(int row);

    void dropCache();
    void refreshSuggestions();
    QCoro::Task<> fetchSuggestions(QString query, int generation);
    void showResult(SuggestionResult result);
    void renderRows();
    void materializeRows();
    void clearRows();
    QWidget *makeRow(int row);
    QString rowLabel(int row) const;
    RowKind rowKind(int row) const;
    int itemCount() const;
    QCoro::Task<> deleteItem(QVariant item);
    void setHighlight(int row);
    void showError(const std::optional<QString> &message);
    // The validation's verdict without its side effects: the message, and whether the user is sent to the
    // field to mend it (a text check), or not (the owner's own check, a missing choice).
    struct Verdict
    {
        std::optional<QString> message;
        bool focusField = false;
    };
    Verdict check() const;

    CustomTextFieldOptions m_options;
    QLabel *m_labelRow = nullptr;
    QLabel *m_description = nullptr;
    RoundedPanel *m_box = nullptr;
    QVBoxLayout *m_boxColumn = nullptr;
    // Both areas exist only from their first use on.
    QScrollArea *m_chipArea = nullptr;
    QWidget *m_chipRow = nullptr;
    QLineEdit *m_line = nullptr;
    QPlainTextEdit *m_multi = nullptr;
    QScrollArea *m_suggestionArea = nullptr;
    QWidget *m_rowsHost = nullptr;
    // Only the rows in and near the visible part of the list exist, by row index: a list of hundreds costs
    // what a handful does.
    QHash<int, QWidget *> m_rows;
    QList<QWidget *> m_chipWidgets;
    QLabel *m_error = nullptr; // from the first message on, or from the start when its room is kept
    TapOutsideWatcher *m_tapWatcher = nullptr;

    int m_highlighted = 0;
    std::optional<SuggestionResult> m_cached;
    bool m_pointerMode = false;
    bool m_filterMode = false;
    bool m_programmaticChange = false;
    int m_generation = 0;
    // Text typed since the focus came or a row was picked.
    bool m_typedSincePick = false;
    // A list is on its way, and Enter was pressed before it came.
    bool m_fetching = false;
    bool m_enterPending = false;
    // Where the pointer was when the list was drawn or last took the highlight.
    QPoint m_lastPointer{};
};

} // namespace corvalind
