/*
 * Draws the three import steps and turns user actions into bloc events. The constructor builds the
 * widgets once; after that each state passes through render, which shows, enables and fills them,
 * and through listen, which raises notices and the overwrite question. No handler changes the
 * import data itself: a pick, a column choice or a switch press goes to the bloc and comes back as
 * a state. The switch and the choosers are set from a state with their signals blocked, so that
 * drawing does not send events again. The choosers are the exception to building once, as they
 * depend on the file's header.
 */
#include "features/csv_import/screens/csv_import_screen.h"

#include "bloc/bloc_connections.h"
#include "components/custom_app_bar.h"
#include "components/custom_dialog.h"
#include "components/loading_overlay.h"
#include "components/notifications.h"
#include "components/styles.h"
#include "widgets/icons.h"
#include "widgets/toggle_switch.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

// Item data of the "Keine Daten" entry. Real columns count from 0, so -1 cannot collide with one.
constexpr int kNoColumn = -1;
constexpr int kChooserWidth = 320;

QLabel *heading(const QString &text)
{
    auto *label = new QLabel(text);
    label->setFont(headingFont(label->font()));
    label->setWordWrap(true);
    return label;
}

QLabel *greyText(const QString &text)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QWidget *stepBox(QVBoxLayout *&column)
{
    auto *box = new QWidget;
    column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    return box;
}

QString systemFilePicker(QWidget *parent)
{
    return QFileDialog::getOpenFileName(parent, u"CSV-Datei wählen"_s, {}, u"CSV-Dateien (*.csv)"_s);
}

QString encodingText(const CsvImportState &state)
{
    const QString separator = state.separator == u';' ? u"Semikolon"_s : u"Komma"_s;
    return u"%1, Trennzeichen %2, %3 Datenzeilen"_s.arg(state.encoding, separator).arg(state.rows.size());
}

} // namespace

// The order matters: render dereferences the step boxes, the buttons, the switch and the overlay
// unchecked, so all of them must exist before it runs at the end.
CsvImportScreen::CsvImportScreen(std::shared_ptr<CsvImportBloc> bloc, CsvImportScreenInputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_bloc(std::move(bloc))
    , m_inputs(std::move(inputs))
{
    setAutoFillBackground(true);
    setObjectName(u"csvImportScreen"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_appBar = editorAppBar(this, m_bloc->request().plural + u" importieren"_s, {}, [this] { closePage(); });
    layout->addWidget(m_appBar);

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(32);
    column->addWidget(buildFileStep());
    column->addWidget(m_mappingStep = buildMappingStep());
    column->addWidget(m_uploadStep = buildUploadStep());
    column->addStretch();
    scroll->setWidget(content);
    layout->addWidget(scroll);

    m_overlay = new LoadingOverlay(this);
    connectBuilder(this, m_bloc, [this](const CsvImportState &state) { render(state); });
    connectListener(this, m_bloc, [this](const CsvImportState &state) { listen(state); });
    // Draws the state the bloc already holds; without a file this hides steps 2 and 3 from the
    // start.
    render(m_bloc->state());
}

CsvImportScreen::~CsvImportScreen() { m_bloc->close(); }

QWidget *CsvImportScreen::buildFileStep()
{
    QVBoxLayout *column = nullptr;
    QWidget *box = stepBox(column);
    column->addWidget(heading(u"Schritt 1: Datei auswählen"_s));
    column->addWidget(
        greyText(u"Wählen Sie eine CSV-Datei von Ihrem PC aus, die Sie importieren möchten. Gelesen werden "
                 u"UTF-8 und Latin-1, mit Semikolon oder Komma als Trennzeichen."_s));
    auto *row = new QHBoxLayout;
    m_fileButton = new QToolButton;
    m_fileButton->setIcon(makeIcon(IconKind::Folder));
    m_fileButton->setIconSize(QSize(28, 28));
    m_fileButton->setAccessibleName(u"CSV-Datei wählen"_s);
    m_fileButton->setObjectName(u"csvFileButton"_s);
    connect(m_fileButton, &QToolButton::clicked, this, [this] { pickFile(); });
    row->addWidget(m_fileButton);
    auto *texts = new QVBoxLayout;
    texts->addWidget(new QLabel(u"CSV-Datei wählen"_s));
    m_filePath = greyText({});
    m_filePath->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texts->addWidget(m_filePath);
    row->addLayout(texts, 1);
    column->addLayout(row);
    return box;
}

// Leaves the grid and the table empty, because their rows and columns are known only once a file
// and the attributes arrive in renderMapping and renderPreview.
QWidget *CsvImportScreen::buildMappingStep()
{
    QVBoxLayout *column = nullptr;
    QWidget *box = stepBox(column);
    column->addWidget(heading(u"Schritt 2: Spalten zuordnen"_s));
    column->addWidget(greyText(
        u"Ordnen Sie den geforderten Eigenschaften die entsprechenden Spalten aus der CSV-Datei zu.\nEigenschaften, "
        u"die mit einem Stern gekennzeichnet sind, muss eine Spalte aus der CSV-Datei zugeordnet werden."_s));
    m_mappingGrid = new QGridLayout;
    m_mappingGrid->setHorizontalSpacing(16);
    m_mappingGrid->setVerticalSpacing(6);
    column->addLayout(m_mappingGrid);
    column->addWidget(heading(u"Vorschau"_s));
    m_rowCount = greyText({});
    column->addWidget(m_rowCount);
    m_preview = new QTableWidget;
    m_preview->setObjectName(u"csvPreview"_s);
    m_preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_preview->verticalHeader()->setVisible(false);
    m_preview->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_preview->setMinimumHeight(200);
    column->addWidget(m_preview);
    return box;
}

QWidget *CsvImportScreen::buildUploadStep()
{
    QVBoxLayout *column = nullptr;
    QWidget *box = stepBox(column);
    column->addWidget(heading(u"Schritt 3: Daten Hochladen"_s));
    column->addWidget(greyText(u"Wenn Sie mit der Zuordnung der Spalten zufrieden sind, wählen Sie aus, ob Sie "
                               u"bestehende Daten überschreiben wollen und klicken Sie auf den Importieren-Button und "
                               u"warten Sie, bis der Import abgeschlossen ist."_s));
    auto *row = new QHBoxLayout;
    m_wipe = new ToggleSwitch;
    m_wipe->setAccessibleName(u"Daten überschreiben"_s);
    connect(m_wipe, &ToggleSwitch::toggled, this, [this](bool on) { m_bloc->add(csv_import::SetWipe{.wipe = on}); });
    row->addWidget(m_wipe, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->addWidget(new QLabel(u"Daten überschreiben"_s));
    texts->addWidget(greyText(
        u"Wenn Sie \"Daten überschreiben\" aktivieren, werden alle bestehenden Daten gelöscht, und durch den Inhalt "
        u"der CSV-Datei ersetzt. Andernfalls werden bestehende Daten aktualisiert und neue hinzugefügt.\nZur "
        u"Sicherheit würden wir Ihnen ein Backup unter Einstellungen > Backups empfehlen."_s));
    row->addLayout(texts, 1);
    column->addLayout(row);
    column->addWidget(new QLabel(u"Unter Umständen kann es nötig sein, dass die Statistiken in den Einstellungen "
                                 u"unter Allgemeine Einstellungen > Statistiken neu berechnet werden müssen"_s));
    m_import = new QPushButton(makeIcon(IconKind::Upload), u"Importieren"_s);
    m_import->setObjectName(u"csvImportButton"_s);
    // Sent without wipeConfirmed, so with the overwrite switch on the bloc answers with
    // confirmWipe and imports only after the event from confirmWipe().
    connect(m_import, &QPushButton::clicked, this, [this] { m_bloc->add(csv_import::UploadCsvFile{}); });
    column->addWidget(m_import, 0, Qt::AlignLeft);
    return box;
}

void CsvImportScreen::render(const CsvImportState &state)
{
    const bool loading = state.status == CsvImportStatus::loading;
    m_overlay->setMessage(state.message);
    m_overlay->setLoading(loading);
    m_fileButton->setEnabled(!loading);
    m_wipe->setEnabled(!loading);
    // A press while the upload waits, or after it wrote the file, would import the rows once more.
    m_import->setEnabled(!loading && state.status != CsvImportStatus::success);
    m_filePath->setText(state.filePath ? *state.filePath + u"\n"_s + encodingText(state) : QString());
    m_mappingStep->setVisible(state.filePath.has_value());
    m_uploadStep->setVisible(state.filePath.has_value());
    {
        // Without the blocker setChecked would emit toggled and add a SetWipe event, which clears
        // the run id, empties the message and puts the status back to loaded.
        const QSignalBlocker blocker(m_wipe);
        m_wipe->setChecked(state.wipe);
    }
    if (state.filePath) {
        renderMapping(state);
        renderPreview(state);
    }
}

// Works in two passes: the rows are rebuilt only for another header or another number of
// attributes, then the selection of each chooser is set on every call. Rebuilding each time would
// replace the chooser the user is working with.
void CsvImportScreen::renderMapping(const CsvImportState &state)
{
    if (m_mappedColumns != state.columns || m_columnChoosers.size() != state.attributes.size()) {
        // takeAt hands the layout item to the caller and does not delete its widget, hence two
        // deletes; it returns null once the grid is empty, which ends the loop.
        while (QLayoutItem *item = m_mappingGrid->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        m_columnChoosers.clear();
        m_mappedColumns = state.columns;
        int row = 0;
        for (int i = 0; i < state.attributes.size(); ++i) {
            const CsvImportAttribute &attribute = state.attributes.at(i);
            // The null keeps list positions equal to attribute indexes. With attribute 1 computed,
            // the list is chooser, null, chooser, while attribute 2 sits in grid row 1 if
            // attribute 0 has no hint.
            if (attribute.computed) {
                m_columnChoosers << nullptr;
                continue;
            }
            auto *label = new QLabel(attribute.required ? attribute.label + u" <span style=\"color:#d32f2f\">*</span>"_s
                                                        : attribute.label.toHtmlEscaped());
            if (attribute.required)
                label->setToolTip(u"Pflichtfeld\nWählen Sie eine Spalte aus"_s);
            m_mappingGrid->addWidget(label, row, 0);
            auto *chooser = new QComboBox;
            chooser->setAccessibleName(attribute.label);
            // Each item carries its column index as data, so column titles may repeat in the
            // header without confusing the assignment.
            for (int c = 0; c < state.columns.size(); ++c)
                chooser->addItem(state.columns.at(c), c);
            chooser->addItem(u"Keine Daten"_s, kNoColumn);
            // activated comes only from the user, not from setCurrentIndex. The lambda keeps the
            // attribute index i, not the grid row, since hints and computed attributes make the
            // two differ.
            connect(chooser, &QComboBox::activated, this, [this, i, chooser](int) {
                const int column = chooser->currentData().toInt();
                m_bloc->add(csv_import::ChangeSelectedColumn{
                    .attributeIndex = i, .dataColumn = column == kNoColumn ? std::nullopt : std::optional(column)});
            });
            QLabel *columnLabel = greyText(u"Spalte in der CSV-Datei:"_s);
            columnLabel->setWordWrap(false);
            chooser->setMinimumWidth(kChooserWidth);
            m_mappingGrid->addWidget(columnLabel, row, 1);
            m_mappingGrid->addWidget(chooser, row, 2);
            // The hint takes a grid row of its own across four columns: an attribute in row 2 puts
            // it in row 3, and the next attribute starts in row 4.
            if (attribute.hint)
                m_mappingGrid->addWidget(greyText(*attribute.hint), ++row, 0, 1, 4);
            m_columnChoosers << chooser;
            ++row;
        }
        m_mappingGrid->setColumnStretch(3, 1);
    }
    for (int i = 0; i < state.attributes.size(); ++i) {
        if (QComboBox *chooser = m_columnChoosers.value(i)) {
            const QSignalBlocker blocker(chooser);
            // With four file columns, an assignment of 2 selects entry 2, and none looks up -1 and
            // finds entry 4, the "Keine Daten" item behind the columns.
            chooser->setCurrentIndex(chooser->findData(state.attributes.at(i).dataColumn.value_or(kNoColumn)));
        }
    }
}

// The first rows as they will be imported: one column per shown property with the cell of its assigned
// column, so a wrong assignment is seen before anything is written.
void CsvImportScreen::renderPreview(const CsvImportState &state)
{
    QList<const CsvImportAttribute *> shown;
    for (const CsvImportAttribute &attribute : state.attributes) {
        if (!attribute.computed)
            shown << &attribute;
    }
    // At most kPreviewRows: 1200 rows show 5, 3 rows show 3, and a file with only a header shows
    // none.
    const int rows = int(std::min<qsizetype>(state.rows.size(), kPreviewRows));
    // clear() drops cells and header texts but keeps the table's size, so both counts are set
    // anew.
    m_preview->clear();
    m_preview->setColumnCount(int(shown.size()));
    m_preview->setRowCount(rows);
    QStringList labels;
    for (const CsvImportAttribute *attribute : shown)
        labels << attribute->label;
    m_preview->setHorizontalHeaderLabels(labels);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < shown.size(); ++c) {
            const std::optional<int> column = shown.at(c)->dataColumn;
            // value() gives an empty text where a row is shorter than the header, so a ragged file
            // does not stop the preview. The table takes ownership of the item.
            m_preview->setItem(r, c, new QTableWidgetItem(column ? state.rows.at(r).value(*column) : QString()));
        }
    }
    m_rowCount->setText(
        u"%1 Zeilen werden importiert, die ersten %2 sehen Sie hier."_s.arg(state.rows.size()).arg(rows));
}

// Holds the effects that must follow a change once, such as a notice or a dialog; in render they
// would also appear when the same state is drawn again.
void CsvImportScreen::listen(const CsvImportState &state)
{
    switch (state.status) {
    case CsvImportStatus::error:
        showErrorNotice(this, state.message);
        break;
    case CsvImportStatus::success:
        showNotice(this, u"Importiert"_s, state.message);
        break;
    case CsvImportStatus::confirmWipe:
        confirmWipe(state.message);
        break;
    default:
        break;
    }
}

// Cancel needs an event too, since it takes the bloc from confirmWipe back to loaded; the
// accepting event makes onUpload skip the count and go on to the repository.
void CsvImportScreen::confirmWipe(const QString &question)
{
    const components::QuestionTexts texts{u"Daten überschreiben?"_s, question, u"Überschreiben"_s, u"Abbrechen"_s,
                                          u"confirmWipe"_s};
    askThenSend(this, texts, m_bloc, csv_import::UploadCsvFile{.wipeConfirmed = true}, csv_import::CancelWipe{});
}

// After a cancelled choice no event is sent, so a file read earlier stays loaded with its
// assignment.
void CsvImportScreen::pickFile()
{
    const QString path = m_inputs.pickFile ? m_inputs.pickFile(this) : systemFilePicker(this);
    if (!path.isEmpty())
        m_bloc->add(csv_import::SelectedFile{.path = path});
}

void CsvImportScreen::closePage() { m_closer.close(this, m_inputs.close); }

} // namespace corvalind
