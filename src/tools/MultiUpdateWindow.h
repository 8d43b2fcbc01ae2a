// The multiple-update dialog: how every selected row of the shown topic is
// to change at once. It changes no data: the grid's multiple update applies
// what it collects (Values()). It names the stage after the shown topic,
// refuses OK while a field does not read or the update would move a cash
// date out of the years it keeps, and derives the amount from a total.
//
// One shared instance; OK and Cancel only hide it. Tests drive it through
// its handlers.
#pragma once

#include "tools/MultiUpdateValues.h"
#include "tools/ToolDialog.h"

#include <cstdint>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class SegmentedButton;

class MultiUpdateWindow : public ToolDialog {
    Q_OBJECT
public:
    MultiUpdateWindow();
    ~MultiUpdateWindow() override;

    // The shared dialog, created when there is none.
    static MultiUpdateWindow* Instance();
    static MultiUpdateWindow* Existing();
    // Shows the shared dialog modally over parent; true when left with OK.
    // (Never called by tests: it runs a modal loop.)
    static bool Ask(QWidget* parent);

    Tools::MultiUpdateValues Values() const;

    QLineEdit* YearTextField() const { return m_YearTextField; }
    QLineEdit* MonthTextField() const { return m_MonthTextField; }
    QLineEdit* DayTextField() const { return m_DayTextField; }
    SegmentedButton* AddSubSetSegmentedButton() const { return m_AddSubSetSegmentedButton; }
    QLineEdit* AccountTextField() const { return m_AccountTextField; }
    QLineEdit* TransactionIdTextField() const { return m_TransactionIdTextField; }
    QLineEdit* DateTextField() const { return m_DateTextField; }
    QLineEdit* AmountTextField() const { return m_AmountTextField; }
    QLineEdit* VatTextField() const { return m_VatTextField; }
    QLineEdit* TotalTextField() const { return m_TotalTextField; }
    SegmentedButton* StageSegmentedButton() const { return m_StageSegmentedButton; }
    QLabel* StageButtonLabel() const { return m_StageButtonLabel; }
    QLineEdit* ReferenceTextField() const { return m_ReferenceTextField; }
    QCheckBox* UpdateActionsCheckBox() const { return m_UpdateActionsCheckBox; }

    // Handlers.
    void AddSubSetSegmentedButton_Pressed(int index);
    // Accepts only values that read (Values().problem empty) and that the
    // main window's grid can apply to its selected rows; otherwise tells
    // why and stays open with what was typed.
    void OkButton_Pressed();
    void TotalTextField_TextChanged(const QString& text);
    // Each showing: flag reset, stage label after the topic index (0 actual
    // .. 3 budget; none given: the main window's topic selector), fields emptied.
    void Event_Activated(std::optional<int> topicIndex = std::nullopt);

    // Replaces the main window's topic selector as the source of the topic
    // index (tests).
    static void SetTopicIndexProvider(int (*provider)());

protected:
    void showEvent(QShowEvent* e) override;

private:
    void Layout();
    void CreateControls();

    QLineEdit* m_YearTextField = nullptr;
    QLabel* m_Label2 = nullptr;
    QLineEdit* m_MonthTextField = nullptr;
    QLabel* m_Label3 = nullptr;
    QLineEdit* m_DayTextField = nullptr;
    QLabel* m_Label4 = nullptr;
    QLabel* m_Label5 = nullptr;
    SegmentedButton* m_AddSubSetSegmentedButton = nullptr;
    QLineEdit* m_AccountTextField = nullptr;
    QLabel* m_Label6 = nullptr;
    QLineEdit* m_TransactionIdTextField = nullptr;
    QLabel* m_Label7 = nullptr;
    QLineEdit* m_DateTextField = nullptr;
    QLabel* m_Label8 = nullptr;
    QLineEdit* m_AmountTextField = nullptr;
    QLabel* m_Label9 = nullptr;
    QLineEdit* m_VatTextField = nullptr;
    QLabel* m_Label10 = nullptr;
    QLineEdit* m_TotalTextField = nullptr;
    QLabel* m_Label11 = nullptr;
    SegmentedButton* m_StageSegmentedButton = nullptr;
    QLabel* m_StageButtonLabel = nullptr;
    QLineEdit* m_ReferenceTextField = nullptr;
    QLabel* m_Label12 = nullptr;
    QCheckBox* m_UpdateActionsCheckBox = nullptr;
};
