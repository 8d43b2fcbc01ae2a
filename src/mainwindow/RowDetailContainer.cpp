#include "mainwindow/RowDetailContainer.h"

#include "data/Attachments.h"
#include "data/DataLayer.h"
#include "data/Dialogs.h"
#include "data/QuillmontRows.h"
#include "data/QuillmontSummary.h"
#include "data/Utils.h"
#include "grid/GridFormat.h"
#include "mainwindow/HistoryElementContainer.h"
#include "shell/PendingEdits.h"
#include "data/AppLocalization.h"

#include <QEvent>
#include <QFocusEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {
const QString kListenerEdited = QStringLiteral("RowDetail.SyncedMark");
} // namespace

RowDetailContainer::RowDetailContainer(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("RowDetail"));
    auto label = [this](const QString& text, const char* name, bool bold) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        if (bold) {
            QFont f = l->font();
            f.setBold(true);
            l->setFont(f);
        }
        return l;
    };
    auto bevel = [this](const QString& text, const char* name) {
        auto* b = new QToolButton(this);
        b->setText(text);
        b->setObjectName(QString::fromLatin1(name));
        b->setFocusPolicy(Qt::NoFocus);
        b->setEnabled(false);
        return b;
    };

    m_note = new QPlainTextEdit(this);
    m_note->setObjectName(QStringLiteral("NoteTextArea"));
    m_note->setTabChangesFocus(true);
    m_note->setEnabled(false);
    m_note->installEventFilter(this);
    m_label1 = label(AppLocalization::kNotesForRow(), "Label1", false);
    m_number = label(QStringLiteral("00000"), "RowNumberLabel", false);
    m_number->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette red = m_number->palette();
    red.setColor(QPalette::WindowText, QColor(0xFF, 0x26, 0x00));
    m_number->setPalette(red);
    m_histOrder = new HistoryElementContainer(this);
    m_histOrder->setObjectName(QStringLiteral("HistoryElementOrder"));
    m_histProspect = new HistoryElementContainer(this);
    m_histProspect->setObjectName(QStringLiteral("HistoryElementProspect"));
    m_histBudget = new HistoryElementContainer(this);
    m_histBudget->setObjectName(QStringLiteral("HistoryElementBudget"));
    for (HistoryElementContainer* h : {m_histOrder, m_histProspect, m_histBudget})
        h->hide();
    m_label2 = label(AppLocalization::kProspectLabel(), "Label2", true);
    m_label3 = label(AppLocalization::kBudgetLabel(), "Label3", true);
    m_label4 = label(AppLocalization::kOrderLabel(), "Label4", true);
    m_undo = new QPushButton(AppLocalization::kUndoConvert(), this);
    m_undo->setObjectName(QStringLiteral("UndoConvertButton"));
    m_undo->setAutoDefault(false);
    m_undo->hide();
    m_label5 = label(AppLocalization::kSynced(), "Label5", false);
    m_synced = label(AppLocalization::kNo(), "isSyncedLabel", true);
    m_synced->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_attachments = new QListWidget(this);
    m_attachments->setObjectName(QStringLiteral("AttachmentsListBox"));
    m_attachments->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_attachments->setEnabled(false);
    m_attachments->setFixedHeight(82);
    m_add = bevel(QStringLiteral("+"), "AttachmentAddButton");
    m_open = bevel(AppLocalization::kOpen(), "AttachmentOpenButton");
    m_remove = bevel(QStringLiteral("-"), "AttachmentRemoveButton");

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 0, 20, 0);
    layout->setSpacing(2);
    auto* top = new QHBoxLayout();
    top->addWidget(m_label1);
    top->addWidget(m_number, 1);
    layout->addLayout(top);
    layout->addWidget(m_note, 1);
    layout->addWidget(m_attachments);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(0);
    buttons->addWidget(m_add);
    buttons->addWidget(m_open, 1);
    buttons->addWidget(m_remove);
    m_open->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addLayout(buttons);
    for (auto [caption, box] : {std::pair{m_label4, m_histOrder}, std::pair{m_label2, m_histProspect},
                                std::pair{m_label3, m_histBudget}}) {
        layout->addWidget(caption);
        box->setFixedHeight(59);
        layout->addWidget(box);
    }
    auto* synced = new QHBoxLayout();
    synced->addWidget(m_label5);
    synced->addWidget(m_synced, 1);
    layout->addLayout(synced);
    layout->addWidget(m_undo);

    // The Save button offers to save a note while it is typed.
    connect(m_note, &QPlainTextEdit::textChanged, this, [] { PendingEdits::TypingChanged(); });
    connect(m_note->document(), &QTextDocument::modificationChanged, this, [this](bool modified) {
        // Undone back to what it showed: the note area shows that again
        // (what is shown or written by the program is noted where it is).
        if (!modified)
            m_noteShown = m_note->toPlainText();
        PendingEdits::TypingChanged();
    });
    connect(m_undo, &QPushButton::clicked, this, &RowDetailContainer::UndoConvertButton_Pressed);
    connect(m_attachments, &QListWidget::itemSelectionChanged, this,
            &RowDetailContainer::AttachmentsListBox_SelectionChanged);
    connect(m_attachments, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem*) { AttachmentsListBox_DoublePressed(); });
    connect(m_add, &QToolButton::clicked, this, &RowDetailContainer::AttachmentAddButton_Pressed);
    connect(m_remove, &QToolButton::clicked, this, &RowDetailContainer::AttachmentRemoveButton_Pressed);
    connect(m_open, &QToolButton::clicked, this, &RowDetailContainer::AttachmentOpenButton_Pressed);
    // An edit of the shown row (in the grid, a tool or a sync) changes its
    // synced mark while the selection stays.
    DataLayer::PersistenceDocumentEditedRegister({this, kListenerEdited, [this] { SyncedMarkShow(); }});
}

RowDetailContainer::~RowDetailContainer() { DataLayer::PersistenceDocumentEditedRegisterUndo(this, kListenerEdited); }

void RowDetailContainer::SyncedMarkShow()
{
    if (!m_hasRow)
        return;
    const Json::object* row = DataLayer::RowFind(Json::ToStd(m_topic), Json::ToStd(m_rowId));
    if (row)
        m_synced->setText(DataLayer::isDataSynced(*row) ? AppLocalization::kYes() : AppLocalization::kNo());
}

bool RowDetailContainer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_note) {
        if (event->type() == QEvent::FocusIn && m_hasRow) {
            m_noteCommitted = false;
            m_noteTopic = m_topic;
            m_noteRowId = m_rowId;
            m_noteOpen = true;
        } else if (event->type() == QEvent::FocusOut) {
            // A menu opened and closed is no leaving: its popup (the note's
            // context menu included) gives the focus back, and so does the
            // menu bar's keyboard mode, unless the focus goes on from there
            // to another control.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            // Another window in front (another program's, or one of this
            // program) is no leaving either, as for a cell being typed:
            // the note gets the focus back with its window.
            if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason)
                return QWidget::eventFilter(watched, event);
            if (reason == Qt::MenuBarFocusReason) {
                QPointer<RowDetailContainer> self(this);
                PendingEdits::AwaitMenuBar(m_note, [self] {
                    if (self)
                        self->NoteLeft();
                });
                return QWidget::eventFilter(watched, event);
            }
            NoteLeft();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void RowDetailContainer::NoteLeft()
{
    if (m_noteCommitted) {
        // The selection moved on while the note kept the focus: the earlier
        // row got its note then; the row shown since gets what was typed for
        // it.
        m_noteCommitted = false;
        if (m_noteOpen && m_note->document()->isModified())
            NoteTextArea_FocusLost();
        m_noteOpen = false;
    } else {
        NoteTextArea_FocusLost();
    }
}

void RowDetailContainer::NoteTextArea_FocusLost()
{
    // The note belongs to the row that was shown while it was typed.
    QString topic = m_topic, id = m_rowId;
    if (m_noteOpen) {
        topic = m_noteTopic;
        id = m_noteRowId;
    } else if (!m_hasRow) {
        return;
    }
    m_noteOpen = false;
    // Entering and leaving the note without typing changes nothing.
    if (!m_note->document()->isModified())
        return;
    const QString base = m_noteBase;
    m_note->document()->setModified(false);
    Json::object* row = DataLayer::RowFind(Json::ToStd(topic), Json::ToStd(id));
    if (!row)
        return;
    // A note typed back to what it was is no change.
    const QString text = m_note->toPlainText();
    const QString theirs = Json::ReadString(*row, "note");
    m_noteShown = text;
    m_noteBase = text;
    if (text == theirs)
        return;
    // The row's note changed since the typing began, on another device: it
    // is replaced, kept in the log and told.
    if (PendingEdits::TypedOverAnotherVersion(base, theirs))
        PendingEdits::TellTypedOverChange(m_label1->text(), theirs,
                                          Utils::LogRowPlace(topic, id),
                                          QString::fromStdString(Json::WriteCompact(*row)));
    const std::vector<std::string> fields{"note"};
    DataLayer::PersistenceWillChange(*row, fields);
    (*row)["note"] = Json::FromQString(text);
    DataLayer::PersistenceMarkAsChanged(*row, fields);
}

void RowDetailContainer::NoteCommit()
{
    if (!m_note->document()->isModified())
        return;
    const bool open = m_noteOpen;
    NoteTextArea_FocusLost();
    m_noteOpen = open; // the note area keeps the focus and its row
}

bool RowDetailContainer::NoteHoldsChange() const
{
    if (!m_note->document()->isModified())
        return false;
    const Json::object* row = DataLayer::RowFind(Json::ToStd(NoteTopic()), Json::ToStd(NoteRowId()));
    return row && m_note->toPlainText() != Json::ReadString(*row, "note");
}

void RowDetailContainer::CommitPendingNote()
{
    // The selection moved on while the note area still had the focus.
    if (m_noteOpen) {
        if (!m_noteCommitted || m_note->document()->isModified())
            NoteTextArea_FocusLost();
        m_noteOpen = false;
        m_noteCommitted = true;
    }
}

bool RowDetailContainer::LeavePendingNote(const QString& topic, const QString& rowId)
{
    if (!m_sync.active) {
        CommitPendingNote();
        return false;
    }
    // A sync's refill writes nothing typed.
    if (!m_noteOpen)
        return false;
    if (!rowId.isEmpty() && m_noteTopic == topic && m_noteRowId == rowId)
        return true; // the note goes on being typed for the row shown again
    NoteSetAside();
    return false;
}

void RowDetailContainer::NoteSetAside()
{
    if (m_sync.typed && m_note->document()->isModified()) {
        m_sync.lost = true;
        m_sync.lostText = m_note->toPlainText();
        m_sync.lostRowId = m_noteRowId;
    }
    m_sync.typed = false;
    m_note->document()->setModified(false);
    m_noteOpen = false;
    // The keys meant for the note reach no other row's note: the focus
    // stays in the panel, where they do nothing. So does the focus the menu
    // bar would give back to the note.
    if (m_note->hasFocus() || PendingEdits::AwaitsMenuBar(m_note))
        setFocus(Qt::OtherFocusReason);
}

void RowDetailContainer::NoteKeepTyped(const QString& rowNote)
{
    if (rowNote == m_sync.rowNote)
        return; // the note area stands for the row's note still: as it is
    // The row's note changed under the typing (another device's): the area
    // stands for that note now, with the typed text on top of it as one
    // step that Undo takes back; the cursor and the selection stay.
    const QString typed = m_note->toPlainText();
    const QTextCursor was = m_note->textCursor();
    const int anchor = was.anchor(), position = was.position();
    // The user has not seen that note: what was shown stays the base of
    // what is typed.
    const QString shown = m_noteShown;
    m_note->setPlainText(rowNote);
    m_note->document()->setModified(false);
    m_noteShown = shown;
    m_sync.rowNote = rowNote;
    if (typed != rowNote) {
        QTextCursor all(m_note->document());
        all.select(QTextCursor::Document);
        all.insertText(typed);
    }
    QTextCursor back(m_note->document());
    back.setPosition(anchor);
    back.setPosition(position, QTextCursor::KeepAnchor);
    m_note->setTextCursor(back);
}

RowDetailContainer::KeepNoteAcrossSync::KeepNoteAcrossSync(RowDetailContainer* detail, const QString& topic,
                                                           std::function<QString(const QString&)> goneMessage)
    : m_goneMessage(std::move(goneMessage))
{
    if (!detail || detail->m_sync.active || detail->NoteTopic() != topic)
        return;
    m_detail = detail;
    SyncCarry& sync = detail->m_sync;
    sync = SyncCarry{};
    sync.active = true;
    // Declared once the rows changed: the note area stands for the note it
    // showed, and holds typed text when it differs from that.
    sync.rowNote = detail->m_noteShown;
    sync.typed = detail->m_noteOpen && detail->m_note->document()->isModified()
                 && detail->m_note->toPlainText() != detail->m_noteShown;
}

RowDetailContainer::KeepNoteAcrossSync::~KeepNoteAcrossSync()
{
    if (!m_detail)
        return;
    RowDetailContainer* detail = m_detail;
    // A row gone without a refill of the panel is told all the same.
    if (detail->m_sync.typed && detail->m_noteOpen
        && !DataLayer::RowFind(Json::ToStd(detail->m_noteTopic), Json::ToStd(detail->m_noteRowId)))
        detail->NoteSetAside();
    const SyncCarry sync = std::exchange(detail->m_sync, SyncCarry{});
    // The Save button follows what the note holds now.
    PendingEdits::TypingChanged();
    if (sync.lost)
        PendingEdits::TellEditedItemGone(m_goneMessage ? m_goneMessage(sync.lostRowId) : AppLocalization::kEditedRowGone(),
                                         sync.lostText);
}

void RowDetailContainer::RowSet(const QString& topic, const QString& rowId)
{
    const bool again = m_hasRow && topic == m_topic && rowId == m_rowId;
    const bool sameNote = LeavePendingNote(topic, rowId);
    m_topic = topic;
    m_rowId = rowId;
    const Json::object* row = DataLayer::IsTopicKey(Json::ToStd(topic))
                                  ? DataLayer::RowFind(Json::ToStd(topic), Json::ToStd(rowId))
                                  : nullptr;
    m_hasRow = row != nullptr;
    if (!row) {
        // A row that is gone shows nothing rather than the row before it.
        RowUnset();
        return;
    }
    SyncedMarkShow();
    const Json::value* number = Json::Find(*row, "number");
    const std::optional<int64_t> n = number ? Json::ToInt(*number) : std::nullopt;
    m_number->setText(n ? QString::number(*n) : QString());
    const QString note = Json::ReadString(*row, "note");
    if (sameNote && m_sync.typed && m_note->document()->isModified()) {
        // Typed during a sync: still the user's, unwritten.
        NoteKeepTyped(note);
    } else {
        // The same text is not set again: a note being typed keeps its
        // cursor when a refill shows its row once more. A note the row
        // shows again with another text keeps its cursor and selection as
        // far as the new text goes.
        if (m_note->toPlainText() != note)
            ShowNote(note, again);
        m_note->document()->setModified(false);
        m_noteShown = note;
        // The note being typed into, shown again (a sync's refill), goes on
        // from the note the typing began with.
        if (!again || !m_noteOpen)
            m_noteBase = note;
    }
    m_note->setEnabled(true);
    if (m_noteCommitted) {
        // The note area still has the focus: what is typed now belongs to
        // this row.
        m_noteTopic = topic;
        m_noteRowId = rowId;
        m_noteOpen = true;
    }
    for (QWidget* w : {static_cast<QWidget*>(m_histOrder), static_cast<QWidget*>(m_histBudget),
                       static_cast<QWidget*>(m_histProspect), static_cast<QWidget*>(m_undo)})
        w->hide();

    const std::vector<Quillmont::HistoryEntry> chain = Quillmont::RowGetHistory(Json::ToStd(topic), Json::ToStd(rowId));
    for (const Quillmont::HistoryEntry& link : chain) {
        m_undo->show();
        const Json::object* father = link.Row();
        if (!father)
            continue;
        const QString t = Json::ToQString(link.topic);
        HistoryElementContainer* box = nullptr;
        if (t.compare(QLatin1String("order"), Qt::CaseInsensitive) == 0)
            box = m_histOrder;
        else if (t.compare(QLatin1String("budget"), Qt::CaseInsensitive) == 0)
            box = m_histBudget;
        else if (t.compare(QLatin1String("prospect"), Qt::CaseInsensitive) == 0)
            box = m_histProspect;
        if (!box)
            continue;
        box->show();
        const Json::value* amount = Json::Find(*father, "amount");
        const std::optional<double> a = amount ? Json::ToDouble(*amount) : std::nullopt;
        box->AmountLabel()->setText(a ? GridFormat::Amount(*a) : QString());
        box->YMDLabel()->setText(Quillmont::GetPeriodFromRowAtResolution(*father, 2));
        // A date the link lacks shows empty, never the date of another row.
        auto dateText = [father](std::string_view key) {
            const Json::value* v = Json::Find(*father, key);
            const std::optional<double> d = v ? Json::ToDouble(*v) : std::nullopt;
            return d ? Utils::DateFormatShort(*d) : QString();
        };
        box->ConvertedOnDateLabel()->setText(dateText("childconvertedon"));
        box->DueDateOnDateLabel()->setText(dateText("date"));
    }

    AttachmentsListboxPopulate();
    m_attachments->setEnabled(true);
    m_add->setEnabled(true);
}

void RowDetailContainer::ShowNote(const QString& note, bool inPlace)
{
    const QTextCursor was = m_note->textCursor();
    const int anchor = was.anchor(), position = was.position();
    m_note->setPlainText(note);
    if (!inPlace)
        return;
    const int n = int(note.size());
    QTextCursor back(m_note->document());
    back.setPosition(std::clamp(anchor, 0, n));
    back.setPosition(std::clamp(position, 0, n), QTextCursor::KeepAnchor);
    m_note->setTextCursor(back);
}

void RowDetailContainer::RowUnset()
{
    LeavePendingNote(QString(), QString());
    m_attachments->clear();
    m_attachments->setEnabled(false);
    m_open->setEnabled(false);
    m_remove->setEnabled(false);
    m_add->setEnabled(false);
    m_undo->hide();
    m_note->clear();
    m_note->document()->setModified(false);
    m_noteShown.clear();
    m_noteBase.clear();
    m_note->setEnabled(false);
    m_number->clear();
    m_histBudget->hide();
    m_histOrder->hide();
    m_histProspect->hide();
    m_hasRow = false;
    m_topic.clear();
    m_rowId.clear();
}

void RowDetailContainer::UndoConvertButton_Pressed() { Q_EMIT UndoConvertRequested(); }

// ---------------------------------------------------------------- attachments

void RowDetailContainer::AttachmentsListboxPopulate()
{
    // Showing a row never asks for the attachments folder: without one, the
    // entries are listed by name and opening one asks for the folder.
    const bool folderSet = !Attachments::AttachmentsFolderItems().isEmpty();
    m_attachments->setUpdatesEnabled(false);
    m_attachments->clear();
    if (const Json::object* row = DataLayer::RowFind(Json::ToStd(m_topic), Json::ToStd(m_rowId))) {
        if (const Json::array* list = Json::FindArray(*row, "attachments")) {
            for (const Json::value& v : *list) {
                if (!v.is_string())
                    continue;
                const QString entry = Json::ToQString(v.get_string());
                const QString path = Attachments::AttachmentFolderItemFromPath(entry);
                if (folderSet && path.isEmpty())
                    continue;
                const QString name = folderSet ? QFileInfo(path).fileName()
                                               : QFileInfo(QString(entry).replace('\\', '/')).fileName();
                auto* item = new QListWidgetItem(name, m_attachments);
                item->setData(Qt::UserRole, path);
                item->setData(Qt::UserRole + 1, entry);
            }
        }
    }
    m_attachments->setUpdatesEnabled(true);
    AttachmentsListBox_SelectionChanged();
}

void RowDetailContainer::AttachmentsListBox_SelectionChanged()
{
    const bool any = !m_attachments->selectedItems().isEmpty();
    m_remove->setEnabled(any && !Attachments::AttachmentsFolderItems().isEmpty());
    m_open->setEnabled(any);
}

void RowDetailContainer::AttachmentsListBox_DoublePressed() { AttachmentOpenButton_Pressed(); }

void RowDetailContainer::AttachmentOpenButton_Pressed()
{
    QStringList entries;
    for (int i = 0; i < m_attachments->count(); ++i)
        if (m_attachments->item(i)->isSelected())
            entries << m_attachments->item(i)->data(Qt::UserRole + 1).toString();
    if (entries.isEmpty())
        return;
    if (Attachments::AttachmentsFolderItems().isEmpty()) {
        // The first attachment opened without a folder asks for it.
        if (!Attachments::EnsureFolderForAttachments())
            return;
        if (m_hasRow)
            AttachmentsListboxPopulate();
    }
    for (const QString& entry : entries)
        Attachments::AttachmentOpenEntry(entry);
}

void RowDetailContainer::AttachmentAddButton_Pressed()
{
    if (!m_hasRow)
        return;
    if (Attachments::RowAttachFiles(m_topic, m_rowId))
        AttachmentsListboxPopulate();
}

void RowDetailContainer::AttachmentRemoveButton_Pressed()
{
    Dialogs::Question q;
    q.icon = Dialogs::Icon::Caution;
    q.message = AppLocalization::kDELETEFILEMESSAGE();
    q.explanation = AppLocalization::KDELETEFILEEXPLANATION();
    q.actionCaption = AppLocalization::kDELETE();
    q.cancelVisible = true;
    q.cancelIsDefault = true;
    QStringList paths;
    for (int i = 0; i < m_attachments->count(); ++i)
        if (m_attachments->item(i)->isSelected())
            paths << m_attachments->item(i)->data(Qt::UserRole).toString();
    // The entries belong to the row shown when "-" was pressed.
    const QString topic = m_topic, rowId = m_rowId;
    if (!Dialogs::Ask(q))
        return;
    bool removed = false;
    for (const QString& p : paths)
        removed = Attachments::AttachmentRemoveFromRow(topic, rowId, p) || removed;
    if (removed)
        AttachmentsListboxPopulate();
}
