#include "data/FileTypeGroup1.h"
#include "data/AppLocalization.h"

#include <QStringList>

#include <memory>

namespace FileTypeGroup1 {

namespace {

std::unique_ptr<FileType>& DataFileType()
{
    static std::unique_ptr<FileType> type;
    return type;
}

QList<const FileType*>& FileTypes()
{
    static QList<const FileType*> types;
    return types;
}

} // namespace

QString FileType::DialogFilter() const
{
    QStringList patterns;
    for (const QString& extension : extensions.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        QString e = extension.trimmed();
        if (e.startsWith(QLatin1Char('.')))
            e.remove(0, 1);
        if (!e.isEmpty())
            patterns << QStringLiteral("*.") + e;
    }
    if (patterns.isEmpty())
        patterns << QStringLiteral("*");
    return QStringLiteral("%1 (%2)").arg(name, patterns.join(QLatin1Char(' ')));
}

void Initialize()
{
    if (DataFileType())
        return;
    auto type = std::make_unique<FileType>();
    type->name = QStringLiteral("Quillmont data file");
    type->extensions = QStringLiteral(".json");
    type->macType = QString();
    type->macCreator = QString();
    type->mimeType = QStringLiteral("application/json");
    type->imported = true;
    type->conformsTo = QStringLiteral(", public.data");
    FileTypes().append(type.get());
    DataFileType() = std::move(type);
    // Qt needs no registration: the dialogs get the type through its filter.
}

const FileType* QuillmontDataFile()
{
    return DataFileType().get();
}

const QList<const FileType*>& AllFileTypes()
{
    return FileTypes();
}

QString QuillmontDataFileFilter()
{
    Initialize();
    // The type keeps its registered name; the dialogs show it in the user's
    // language, looked up when the dialog is built.
    FileType shown = *DataFileType();
    shown.name = AppLocalization::kDataFileType(QString());
    return shown.DialogFilter();
}

} // namespace FileTypeGroup1
