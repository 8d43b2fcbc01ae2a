// The split dialog: into how many rows the selected row of the grid becomes
// a series, the date step between them and whether the amount is shared.
// It changes no data: the grid's split applies what it collects.
//
// One shared instance; OK and Cancel only hide it, so the next showing
// offers the last choices. Tests drive it through its handlers.
#pragma once

#include "tools/ToolDialog.h"

#include <cstdint>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;
class SegmentedButton;

namespace Tools {
// What the split dialog collected.
struct SplitRequest {
    int64_t count = 3;       // the row and count - 1 copies
    int64_t increment = 1;   // 0 year, 1 six months, 2 three months, 3 two months, 4 month, 5 day
    bool splitAmount = false; // share the amount among the rows
    bool copyActions = false; // copies keep the row's actions
};
} // namespace Tools

class SplitWindow : public ToolDialog {
    Q_OBJECT
public:
    SplitWindow();
    ~SplitWindow() override;

    // The shared dialog, created when there is none.
    static SplitWindow* Instance();
    static SplitWindow* Existing();

    // Why a request cannot be carried out on the row it is for, beyond its
    // count (a series reaching a year no field takes); empty when it can.
    using SeriesCheck = std::function<QString(const Tools::SplitRequest&)>;

    // Shows the shared dialog modally over parent; the request when it was
    // left with OK. OK asks check about the request first. (Never called by
    // tests: it runs a modal loop.)
    static std::optional<Tools::SplitRequest> Ask(QWidget* parent, SeriesCheck check = {});
    // The check OK asks until the next Ask (tests set it themselves).
    void SetSeriesCheck(SeriesCheck check) { m_seriesCheck = std::move(check); }

    int64_t SplitCount() const { return m_splitCount; }
    void SetSplitCount(int64_t value);
    int64_t Increment() const { return m_increment; }
    bool SplitAmount() const { return m_splitAmount; }
    // The values in the order the grid's split takes them.
    Tools::SplitRequest Request() const;

    QToolButton* UpArrow() const { return m_up; }
    QToolButton* DownArrow() const { return m_down; }
    QLineEdit* SplitCountField() const { return m_SplitCountField; }
    QLabel* Label1() const { return m_Label1; }
    SegmentedButton* IncrementSegmentedButton() const { return m_IncrementSegmentedButton; }
    QLabel* Label2() const { return m_Label2; }
    QCheckBox* SplitAmountCheckBox() const { return m_SplitAmountCheckBox; }
    QLabel* Label3() const { return m_Label3; }
    QCheckBox* CopyActionsCheckBox() const { return m_CopyActionsCheckBox; }

    // Handlers.
    // OK is refused (the dialog stays, with what was typed) while the field
    // holds no whole number of rows from 1 to the most a split makes, and
    // when the series check refuses the request; the message says why.
    void OkButton_Pressed();
    void UpDownArrows1_UpPressed();
    void UpDownArrows1_DownPressed();
    void SplitCountField_TextChanged(const QString& text);
    void IncrementSegmentedButton_Pressed(int index);
    void SplitAmountCheckBox_ValueChanged(bool value);
    // Each showing starts with OkButtonPressed false.
    void Event_Activated();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void Layout();
    void CreateControls();
    void Event_Opening();

    int64_t m_splitCount = 3;
    int64_t m_increment = 0;
    bool m_splitAmount = false;
    SeriesCheck m_seriesCheck;

    QToolButton* m_up = nullptr;
    QToolButton* m_down = nullptr;
    QLineEdit* m_SplitCountField = nullptr;
    QLabel* m_Label1 = nullptr;
    SegmentedButton* m_IncrementSegmentedButton = nullptr;
    QLabel* m_Label2 = nullptr;
    QCheckBox* m_SplitAmountCheckBox = nullptr;
    QLabel* m_Label3 = nullptr;
    QCheckBox* m_CopyActionsCheckBox = nullptr;
};
