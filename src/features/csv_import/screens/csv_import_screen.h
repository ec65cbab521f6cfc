#pragma once

#include "features/csv_import/blocs/csv_import_bloc.h"
#include "widgets/page_closer.h"

#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QTableWidget;
class QToolButton;

namespace corvalind {

class CustomAppBar;
class LoadingOverlay;
class ToggleSwitch;

struct CsvImportScreenInputs
{
    // Asks for the file to read; "" when the user cancelled. Empty: the system's file dialog.
    std::function<QString(QWidget *parent)> pickFile{};
    std::function<void()> close{};
};

// The import wizard's page: step 1 picks the file, step 2 assigns its columns to the family's properties and
// previews the first rows as they will be imported, step 3 chooses append or overwrite and imports.
class CsvImportScreen : public QWidget
{
    Q_OBJECT
public:
    // The screen owns the state holder and closes it when it goes.
    CsvImportScreen(std::shared_ptr<CsvImportBloc> bloc, CsvImportScreenInputs inputs, QWidget *parent = nullptr);
    ~CsvImportScreen() override;

    static constexpr int kPreviewRows = 5;

private:
    QWidget *buildFileStep();
    QWidget *buildMappingStep();
    QWidget *buildUploadStep();
    void render(const CsvImportState &state);
    void renderMapping(const CsvImportState &state);
    void renderPreview(const CsvImportState &state);
    void listen(const CsvImportState &state);
    void confirmWipe(const QString &question);
    void pickFile();
    void closePage();

    std::shared_ptr<CsvImportBloc> m_bloc;
    CsvImportScreenInputs m_inputs;
    PageCloser m_closer;
    CustomAppBar *m_appBar = nullptr;
    QToolButton *m_fileButton = nullptr;
    QLabel *m_filePath = nullptr;
    QWidget *m_mappingStep = nullptr;
    QWidget *m_uploadStep = nullptr;
    QGridLayout *m_mappingGrid = nullptr;
    QList<QComboBox *> m_columnChoosers; // by attribute index; null for computed properties
    QStringList m_mappedColumns; // the header the choosers were built for
    QTableWidget *m_preview = nullptr;
    QLabel *m_rowCount = nullptr;
    ToggleSwitch *m_wipe = nullptr;
    QPushButton *m_import = nullptr;
    LoadingOverlay *m_overlay = nullptr;
};

} // namespace corvalind
