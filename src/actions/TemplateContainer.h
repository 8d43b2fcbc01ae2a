// The template editor: the action templates of the document, the elements
// of the one being edited, and the commands to create a template from a
// row, rename and delete templates, edit, add, insert and delete elements
// and hand back the template chosen with Use.
//
// Lines hold template ids and element indexes; the records are looked up
// in "_templates" when drawn or changed. Changes set only the dirty flag.
#pragma once

#include "data/Json.h"

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QTableView;
class TemplateElementsModel;
class TemplateLinesModel;

class TemplateContainer : public QWidget {
    Q_OBJECT
public:
    explicit TemplateContainer(QWidget* parent = nullptr);
    ~TemplateContainer() override;

    // Controls.
    QTableView* TemplatesListBox() const { return m_templatesList; }
    QTableView* TemplateElementsListBox() const { return m_elementsList; }
    QPushButton* TemplateCreateButton() const { return m_create; }
    QPushButton* TemplateDeleteButton() const { return m_delete; }
    QLabel* Label1() const { return m_label1; }
    QLabel* Label2() const { return m_label2; }
    QPushButton* TemplateUseThisButton() const { return m_use; }
    QPushButton* TemplateElementCreateAtEndButton() const { return m_elementAtEnd; }
    QPushButton* TemplateElementDeleteButton() const { return m_elementDelete; }
    QPushButton* TemplateElementCreateInsideButton() const { return m_elementInside; }

    // The template being edited (its id; empty = none).
    const QString& Master() const { return m_master; }
    // The row for which the dialog is open.
    void SetRow(const QString& topic, const QString& rowId);
    // The template chosen with Use (its id; empty = none).
    const QString& TemplateToUse() const { return m_templateToUse; }
    void SetTemplateToUse(const QString& id) { m_templateToUse = id; }

    // The id of the template on a line of the templates list.
    QString TemplateIdAt(int line) const;

    // Lists the templates of the current document, sorted by name; the one
    // selected before stays selected while it exists, else the first.
    void TemplatesList();
    void TemplateAddToListBox(const QString& id);
    void TemplateShow(const QString& id);

    // Handlers.
    void TemplatesListBox_SelectionChanged();
    void TemplateCreateButton_Pressed();
    void TemplateDeleteButton_Pressed();
    void TemplateUseThisButton_Pressed();
    void TemplateElementCreateAtEndButton_Pressed();
    void TemplateElementDeleteButton_Pressed();
    void TemplateElementCreateInsideButton_Pressed();

    // The days an element's due time may lie before or after the row's
    // date (about 270 years).
    static constexpr int64_t kDayOffsetMax = 99999;

Q_SIGNALS:
    void CloseParent();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    int SelectedLine(QTableView* list) const;
    // Inserts a new element into the edited template at index (-1 = at the
    // end) and shows the template again.
    void ElementInsert(int index);

    QLabel* m_label1 = nullptr;
    QTableView* m_templatesList = nullptr;
    QLabel* m_label2 = nullptr;
    QTableView* m_elementsList = nullptr;
    QPushButton* m_use = nullptr;
    QPushButton* m_create = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_elementInside = nullptr;
    QPushButton* m_elementAtEnd = nullptr;
    QPushButton* m_elementDelete = nullptr;
    TemplateLinesModel* m_templatesModel = nullptr;
    TemplateElementsModel* m_elementsModel = nullptr;

    QString m_master;
    QString m_rowTopic;
    QString m_rowId;
    QString m_templateToUse;
};
