#include "tools/Controls.h"

#include "data/AppLocalization.h"
#include "data/Dialogs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

RadioGroup::RadioGroup(const QStringList& captions, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    for (int i = 0; i < captions.size(); ++i) {
        auto* b = new QRadioButton(captions[i], this);
        m_group->addButton(b, i);
        layout->addWidget(b);
        m_buttons.push_back(b);
    }
    connect(m_group, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            Q_EMIT SelectionChanged(id);
    });
}

int RadioGroup::SelectedIndex() const { return m_group->checkedId(); }

void RadioGroup::SetSelectedIndex(int index)
{
    if (index >= 0 && index < Count())
        m_buttons[size_t(index)]->setChecked(true);
}

QRadioButton* RadioGroup::Button(int index) const
{
    return index >= 0 && index < Count() ? m_buttons[size_t(index)] : nullptr;
}

namespace {

// Watches every text field as it is first made ready to show, and tells the
// user when the field's length limit kept what was typed or pasted.
class FieldLimitWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Polish)
            if (auto* field = qobject_cast<QLineEdit*>(object); field && !field->property(kWatched).toBool()) {
                field->setProperty(kWatched, true);
                connect(field, &QLineEdit::inputRejected, this, [this, guard = QPointer<QLineEdit>(field)] {
                    Tell(guard);
                });
            }
        return QObject::eventFilter(object, event);
    }

private:
    static constexpr const char* kWatched = "qmLengthWatched";

    void Tell(const QPointer<QLineEdit>& field)
    {
        // Only the length limit: no field of the program filters keys.
        if (m_pending || !field || field->text().size() < field->maxLength())
            return;
        m_pending = true;
        const int limit = field->maxLength();
        // After the key or paste is done: a message box opened inside the
        // field's own insert would take the key's release.
        QTimer::singleShot(0, this, [this, limit] {
            Dialogs::MessageBox(AppLocalization::kFieldHoldsAtMost().arg(limit));
            m_pending = false;
        });
    }

    bool m_pending = false;
};

} // namespace

void TellTextBeyondFieldLimits()
{
    static QPointer<FieldLimitWatch> watch;
    if (watch || !qApp)
        return;
    watch = new FieldLimitWatch(qApp);
    qApp->installEventFilter(watch);
}
