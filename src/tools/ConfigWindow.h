// The configuration window: the account catalog of the open data file with
// each account's type (fixed, variable) and direction (income, outcome,
// none), editable for several accounts at once; the clean-up of accounts no
// row uses; the renumbering of the shown topic; the attachments folder.
//
// Catalog edits are written into the document at once and raise only the
// dirty flag. Rows of the list hold the catalog key, never the entry.
#pragma once

#include <QAbstractTableModel>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QTabWidget;
class QTableView;
class SegmentedButton;

// The list of the catalog: Account, Type, Direction.
class AccountTypeListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Line {
        QString key; // the catalog key (the row's tag)
        QString type;
        QString direction;
    };
    using QAbstractTableModel::QAbstractTableModel;

    void SetLines(std::vector<Line> lines);
    Line& LineAt(int row) { return m_lines[size_t(row)]; }
    const Line& LineAt(int row) const { return m_lines[size_t(row)]; }
    int Count() const { return int(m_lines.size()); }
    // Repaints every row's Type and Direction cells.
    void LabelsChanged();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<Line> m_lines;
};

class ConfigWindow : public QWidget {
    Q_OBJECT
public:
    ConfigWindow();
    ~ConfigWindow() override;

    // The shared window, created (visible) when there is none.
    static ConfigWindow* Instance();
    static ConfigWindow* Existing();

    // Replaces the renumbering of the main window's grid (tests).
    static void SetRowReNumberHook(std::function<void()> hook);

    QTabWidget* TabPanel1() const { return m_TabPanel1; }
    QTableView* AccountTypeListBox() const { return m_AccountTypeListBox; }
    QLabel* SelectedAccountLabel() const { return m_SelectedAccountLabel; }
    SegmentedButton* AccountTypeSegmentedButton() const { return m_AccountTypeSegmentedButton; }
    SegmentedButton* AccountDirectionSegmentedButton() const { return m_AccountDirectionSegmentedButton; }
    QPushButton* CloseButton() const { return m_CloseButton; }
    QPushButton* RowRenumberButton() const { return m_RowRenumberButton; }
    QPushButton* CleanButton() const { return m_CleanButton; }
    QPushButton* kSelectAttachmentFolderButton() const { return m_kSelectAttachmentFolderButton; }
    AccountTypeListModel* AccountModel() const { return m_model; }

    // Handlers.
    void AccountTypeListBox_SelectionChanged();
    void AccountTypeSegmentedButton_Pressed(int index);
    void AccountDirectionSegmentedButton_Pressed(int index);
    void CloseButton_Pressed();
    void RowRenumberButton_Pressed();
    void CleanButton_Pressed();
    void kSelectAttachmentFolderButton_Pressed();
    // Each activation: accounts no row uses are removed, the list rebuilt.
    void Event_Activated();

    void AccountTypeListBoxPopulate();
    void AccountTypeListBoxRefresh();

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void Layout();
    void CreateControls();
    std::vector<int> SelectedRows() const;
    void EditField(const char* field, int value);

    bool m_closed = false;
    QTabWidget* m_TabPanel1 = nullptr;
    QTableView* m_AccountTypeListBox = nullptr;
    QLabel* m_SelectedAccountLabel = nullptr;
    SegmentedButton* m_AccountTypeSegmentedButton = nullptr;
    SegmentedButton* m_AccountDirectionSegmentedButton = nullptr;
    QPushButton* m_CloseButton = nullptr;
    QPushButton* m_RowRenumberButton = nullptr;
    QPushButton* m_CleanButton = nullptr;
    QPushButton* m_kSelectAttachmentFolderButton = nullptr;
    AccountTypeListModel* m_model = nullptr;
};
