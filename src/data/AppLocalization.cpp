/*
 * Turns text keys into user-visible strings in one language, falling back to a built-in English
 * default whenever no translation is found. InstallTranslations picks a language from an explicit
 * code or from the system's UI languages. It loads the matching translation file from the resource
 * system and installs it on the application, along with Qt's own qtbase translation for the same
 * language. Lookup then reads either through those installed translators, or, when a language is
 * named, through a separately cached translator for that language. A macro generates one function
 * per text, each calling Lookup. kEntries lists those functions with their names and defaults, and
 * Entries exposes that list.
 */
#include "data/AppLocalization.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

#include <map>
#include <memory>

namespace AppLocalization {

namespace {

// Every lookup uses this context, so a translation file must file these texts under the same
// context or none of its entries is ever matched.
constexpr char kContext[] = "AppLocalization";

// The translator installed on the application by this module (owned by the
// application object, so it goes away with it).
QPointer<QTranslator>& InstalledTranslator()
{
    // A QPointer becomes null by itself when the translator it points to is destroyed, for example
    // when the application object deletes its children, so ReplaceInstalled never removes or
    // deletes a translator that is already gone.
    static QPointer<QTranslator> translator;
    return translator;
}

// Qt's own texts (standard buttons, file dialogs) in the same language.
QPointer<QTranslator>& InstalledQtTranslator()
{
    // Kept apart from the program's own translator so that the two can be replaced independently;
    // InstallQtTranslations is the only caller that swaps this one.
    static QPointer<QTranslator> translator;
    return translator;
}

// Swaps the translator held in installed for translator and takes ownership of it. With nullptr it
// only uninstalls and deletes the old one. Removing comes before deleting so the application never
// holds a pointer to a deleted translator.
void ReplaceInstalled(QPointer<QTranslator>& installed, QTranslator* translator)
{
    // Skipped when nothing was installed yet or the previous translator was already destroyed with
    // the application.
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed.data();
    }
    // Cleared before the early returns below, so a failed or empty install leaves the slot null
    // rather than pointing at the old, deleted translator.
    installed = nullptr;
    if (!translator)
        return;
    // Without an application object there is nothing to parent or install on, yet ownership was
    // already handed over, so the translator must be freed here.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        // Nothing to install it on: texts stay in English.
        delete translator;
        return;
    }
    // Parenting to the application makes it delete the translator when it is destroyed; the
    // QPointer slot then reads null.
    translator->setParent(app);
    // Qt searches the most recently installed translator first, so the new file takes precedence
    // over any other translators still installed.
    QCoreApplication::installTranslator(translator);
    installed = translator;
}

// "it-IT.UTF-8@euro" -> "it_IT"; "" for nothing usable.
QString NormalizedLanguageCode(const QString& language)
{
    // Trimmed first so stray spaces do not end up in the file name. The loop cuts at whichever of
    // '.' or '@' comes first: in "it-IT.UTF-8@euro" the '.' at index 5 cuts the string to "it-IT",
    // before the '@' is reached.
    QString code = language.trimmed();
    for (qsizetype i = 0; i < code.size(); ++i) {
        if (code[i] == QLatin1Char('.') || code[i] == QLatin1Char('@')) {
            code.truncate(i);
            break;
        }
    }
    // Every hyphen is replaced, so "zh-Hant-TW" becomes "zh_Hant_TW", the underscore form that
    // FallbackCodes and the file names use.
    code.replace(QLatin1Char('-'), QLatin1Char('_'));
    return code;
}

bool IsEnglish(const QString& code)
{
    // Only the part before the first underscore is compared, and case is ignored: "EN_gb" and "en"
    // count as English, while "eng" and "" do not.
    return code.section(QLatin1Char('_'), 0, 0).compare(QLatin1String("en"), Qt::CaseInsensitive) == 0;
}

// "zh_Hant_TW" -> "zh_Hant_TW", "zh_Hant", "zh".
QStringList FallbackCodes(const QString& code)
{
    // Builds the list from most to least specific by cutting at the last underscore each time. An
    // empty code gives an empty list, and "it_" gives "it_", "it".
    QStringList codes;
    QString c = code;
    while (!c.isEmpty()) {
        codes << c;
        const qsizetype underscore = c.lastIndexOf(QLatin1Char('_'));
        if (underscore < 0)
            break;
        c.truncate(underscore);
    }
    return codes;
}

// Loads the translation file of code (or of a more general code), into a new
// translator. nullptr when none exists; languageLoaded gets the code found.
std::unique_ptr<QTranslator> LoadTranslator(const QString& code, QString* languageLoaded)
{
    // The first candidate whose file both exists and loads wins. A file that exists but fails to
    // load is dropped with its translator, and the next, more general code is tried. For "pt_BR"
    // the order is pt_BR, then pt.
    for (const QString& candidate : FallbackCodes(code)) {
        // The path starts with ":/", so the files are read from Qt's resource system, that is, the
        // ones compiled into the program.
        const QString path = TranslationFilePath(candidate);
        if (!QFile::exists(path))
            continue;
        auto translator = std::make_unique<QTranslator>();
        if (translator->load(path)) {
            if (languageLoaded)
                *languageLoaded = candidate;
            return translator;
        }
    }
    return nullptr;
}

// The translator of an explicitly named language, loaded once per run so the
// same key and language always give the same text. nullptr for English and
// for languages without a translation file.
QTranslator* TranslatorForLanguage(const QString& language)
{
    // Maps each normalized code to its translator. Failures are cached too, as nullptr, so a
    // missing language is not probed again on every Lookup. "it-IT" and "it_IT.UTF-8" normalize to
    // the same key and share one entry. These translators are not installed on the application and
    // live until the program exits.
    static std::map<QString, std::unique_ptr<QTranslator>> translators;
    const QString code = NormalizedLanguageCode(language);
    auto it = translators.find(code);
    if (it == translators.end()) {
        std::unique_ptr<QTranslator> translator;
        // An empty or English code is stored as nullptr, which makes Lookup return the English
        // default without reading any file.
        if (!code.isEmpty() && !IsEnglish(code))
            translator = LoadTranslator(code, nullptr);
        // emplace never overwrites here, because this branch runs only when find missed.
        it = translators.emplace(code, std::move(translator)).first;
    }
    return it->second.get();
}

// Where Qt keeps its own translation files.
QString QtTranslationsFolder() { return QLibraryInfo::path(QLibraryInfo::TranslationsPath); }

} // namespace

QString TranslationFilePath(const QString& languageCode)
{
    // Example: "it_IT" gives ":/i18n/quillmont_it_IT.qm". The code is inserted unchanged, so
    // callers pass it already normalized.
    return QStringLiteral(":/i18n/quillmont_%1.qm").arg(languageCode);
}

// Returns the translation of key in the given language. An empty language means whatever
// translators are installed on the application, so the result follows InstallTranslations. A named
// language uses the cached translator for that language regardless of what is installed. Whenever
// no non-empty translation is found, englishDefault decoded as UTF-8 is returned.
QString Lookup(const char* key, const char* englishDefault, const QString& language)
{
    QString text;
    if (language.isEmpty()) {
        // Asks every translator installed on the application; without one
        // (or without an application object) the key itself comes back.
        text = QCoreApplication::translate(kContext, key);
        // QCoreApplication::translate hands back the source text when nothing translates it, so
        // equality with the key is read as "not found". A translation that happens to equal its
        // key is treated the same way.
        if (text == QLatin1String(key))
            text.clear();
    } else if (QTranslator* translator = TranslatorForLanguage(language)) {
        // QTranslator::translate returns an empty string when the key is missing, which the check
        // below turns into the default.
        text = translator->translate(kContext, key);
    }
    // An empty translation is an unfinished one: the default applies.
    if (text.isEmpty())
        return QString::fromUtf8(englishDefault);
    return text;
}

// Lets callers pass the key and default as QString. An empty default is passed on, so an empty
// result means "not found", and the QString default is substituted here. keyUtf8 must outlive the
// call because only its raw pointer is passed.
QString Lookup(const QString& key, const QString& englishDefault, const QString& language)
{
    const QByteArray keyUtf8 = key.toUtf8();
    const QString text = Lookup(keyUtf8.constData(), "", language);
    return text.isEmpty() ? englishDefault : text;
}

// Takes ownership of translator and makes it the program's installed translator, deleting the
// previous one; nullptr removes it, so unnamed lookups fall back to the English defaults.
void UseTranslator(QTranslator* translator) { ReplaceInstalled(InstalledTranslator(), translator); }

// Tries qtbase_<code>.qm in Qt's translations folder from the most to the least specific code,
// installs the first that loads, and returns that code. An empty code, or no loadable file,
// uninstalls the previous Qt translator and returns an empty string, so Qt's dialogs go back to
// their built-in texts.
QString InstallQtTranslations(const QString& languageCode)
{
    if (!languageCode.isEmpty()) {
        for (const QString& candidate : FallbackCodes(languageCode)) {
            const QString file = QtTranslationsFolder() + QStringLiteral("/qtbase_") + candidate + QStringLiteral(".qm");
            // A fresh translator is made for each candidate. If the candidate fails, the
            // unique_ptr frees it at the end of the iteration.
            auto translator = std::make_unique<QTranslator>();
            if (QFile::exists(file) && translator->load(file)) {
                // release hands ownership to ReplaceInstalled, which parents the translator to the
                // application or deletes it.
                ReplaceInstalled(InstalledQtTranslator(), translator.release());
                return candidate;
            }
        }
    }
    ReplaceInstalled(InstalledQtTranslator(), nullptr);
    return QString();
}

// Installs the program's translation for language, or, when language is empty, for the first
// usable system UI language, then installs Qt's own texts to match. It returns the code whose file
// was loaded. It returns an empty string when English applies or no file matched; in that case
// both installed translators are removed, so an earlier language does not linger.
QString InstallTranslations(const QString& language)
{
    const QStringList preferences =
        language.isEmpty() ? QLocale::system().uiLanguages() : QStringList{language};
    // Example with system preferences "fr-CA", "en-US", "de": if neither quillmont_fr_CA nor
    // quillmont_fr exists, "en_US" ends the loop and English is used; "de" is never tried.
    for (const QString& preference : preferences) {
        const QString code = NormalizedLanguageCode(preference);
        // Empty codes and the "C" and "POSIX" locale names carry no language and are passed over
        // in favor of the next preference.
        if (code.isEmpty() || code == QLatin1String("C") || code == QLatin1String("POSIX"))
            continue;
        // The defaults are English: a user who prefers English gets them,
        // even when a later preference has a translation file.
        if (IsEnglish(code))
            break;
        // Receives the code whose file was actually loaded. A "de_AT" preference served by the
        // "de" file sets it to "de", and that code, not the preference, drives Qt's translations
        // and the return value.
        QString loaded;
        if (std::unique_ptr<QTranslator> translator = LoadTranslator(code, &loaded)) {
            UseTranslator(translator.release());
            // The standard buttons and dialogs follow the program's language.
            InstallQtTranslations(loaded);
            // Returned so callers know which language is in effect, which may be more general than
            // the one requested.
            return loaded;
        }
    }
    // Reached on an English preference, or when no preference had a loadable file.
    UseTranslator(nullptr);
    InstallQtTranslations(QString());
    return QString();
}

// ---------------------------------------------------------------- the texts

#define QM_LOCALIZED_TEXT(name, englishDefault)                           \
    QString name(const QString& language)                                 \
    {                                                                     \
        return Lookup("AppLocalization." #name, englishDefault, language); \
    }

// Each line expands to a function name(language) that looks up the key "AppLocalization." followed
// by the stringized name, with the English text as the default. Placeholders such as %1 are left
// in the result for callers to fill with QString::arg, which replaces the lowest number first. For
// kNestedTooDeeplyAt that order is line, column, then depth, even though %3 comes first in the
// text. An empty language follows the installed translators.
QM_LOCALIZED_TEXT(kAbout, "About")
QM_LOCALIZED_TEXT(kAccount, "Account")
QM_LOCALIZED_TEXT(kAccountFixedLabel, "Fixed")
QM_LOCALIZED_TEXT(kAccountIncomeLabel, "Income")
QM_LOCALIZED_TEXT(kAccountOutcomeLabel, "Outcome")
QM_LOCALIZED_TEXT(kAccountVariableLabel, "Variable")
QM_LOCALIZED_TEXT(kActionChangedMeanwhile, "The action was changed or removed meanwhile: \"%1\" was not stored.")
QM_LOCALIZED_TEXT(kActions, "Actions")
QM_LOCALIZED_TEXT(kActionsOverview, "Actions overview")
QM_LOCALIZED_TEXT(kActualHead, "Actual")
QM_LOCALIZED_TEXT(kActualLabel, "Actual")
QM_LOCALIZED_TEXT(kAdd, "Add")
QM_LOCALIZED_TEXT(kAll, "All")
QM_LOCALIZED_TEXT(kAmount, "Amount")
QM_LOCALIZED_TEXT(kAnalytics, "Analytics")
QM_LOCALIZED_TEXT(kAnalyticsRunFailed, "The analysis stopped: row %1 of %2 has no readable \"%3\". The lists stay empty until a run succeeds.")
QM_LOCALIZED_TEXT(kAndMoreRows, "... and %1 more")
QM_LOCALIZED_TEXT(kAttachmentFolderItemNeedToBeSet, "Attachment folder need to be set")
QM_LOCALIZED_TEXT(kAttachmentFolderItemNeedToBeSetExplanation, "Attachment folder need to be set to identify attachments during syncronization")
QM_LOCALIZED_TEXT(kAttachmentOutsideFolder, "The attachment lies outside the attachments folder and was not opened: %1")
QM_LOCALIZED_TEXT(kBudgetHead, "Budget")
QM_LOCALIZED_TEXT(kBudgetLabel, "Budget")
QM_LOCALIZED_TEXT(kCancel, "Cancel")
QM_LOCALIZED_TEXT(kCANNOTCONVERTACTUAL, "Cannot convert Actual rows")
QM_LOCALIZED_TEXT(kCashflow, "Cashflow")
QM_LOCALIZED_TEXT(kCashflowAdjustAccount, "CASH FLOW ADJUST")
QM_LOCALIZED_TEXT(kCategorizeBy, "Categorize by")
QM_LOCALIZED_TEXT(kCategory, "Category")
QM_LOCALIZED_TEXT(kClean, "Clean")
QM_LOCALIZED_TEXT(kClear, "Clear")
QM_LOCALIZED_TEXT(kClose, "Close")
QM_LOCALIZED_TEXT(kCombo, "Combo View")
QM_LOCALIZED_TEXT(kCompleted, "Completed")
QM_LOCALIZED_TEXT(kConfiguration, "Configuration")
QM_LOCALIZED_TEXT(kConsider_to, "Consider to")
QM_LOCALIZED_TEXT(kConvert, "Convert")
QM_LOCALIZED_TEXT(kConvertedFrom, "Converted from")
QM_LOCALIZED_TEXT(kConvertedOn, "Converted on")
QM_LOCALIZED_TEXT(kCopyActions, "Copy actions")
QM_LOCALIZED_TEXT(kCopyMenu, "&Copy")
QM_LOCALIZED_TEXT(kCSVExport, "CSVExport")
QM_LOCALIZED_TEXT(kCutMenu, "Cu&t")
QM_LOCALIZED_TEXT(kD, "D")
QM_LOCALIZED_TEXT(kDATAENTRY, "Data entry")
QM_LOCALIZED_TEXT(kDataExportedToFile, "Data exported to file: %1")
QM_LOCALIZED_TEXT(kDataFileEntryNotAnArray, "The entry \"%1\" is not a JSON array.")
QM_LOCALIZED_TEXT(kDataFileEntryNotAnObject, "The entry \"%1\" is not a JSON object.")
QM_LOCALIZED_TEXT(kDataFileNotAnObject, "The file does not hold a JSON object.")
QM_LOCALIZED_TEXT(kDataFileTooLarge, "The file is too large to open: a data file may have at most %1 MiB.")
QM_LOCALIZED_TEXT(kDataFileType, "Quillmont data file")
QM_LOCALIZED_TEXT(kDate, "Date")
QM_LOCALIZED_TEXT(kDateNotReadable, "\"%1\" is not a valid date (expected e.g. %2).")
QM_LOCALIZED_TEXT(kDAY, "Day")
QM_LOCALIZED_TEXT(kDayHasToBeAValueCompatibleWithSelectedMonth, "Day has to be a value compatible with Month")
QM_LOCALIZED_TEXT(kDELETE, "Delete")
QM_LOCALIZED_TEXT(KDELETEEXPLANATION, "If you click \"Delete\" selected row(s) will be deleted permanently")
QM_LOCALIZED_TEXT(KDELETEFILEEXPLANATION, "If you click \"Delete\" selected files(s) will be no more connected to selected operation permanently (file still exists on disk)")
QM_LOCALIZED_TEXT(kDELETEFILEMESSAGE, "Do you want to delete selected file(s) ?")
QM_LOCALIZED_TEXT(kDeleteMenu, "&Delete")
QM_LOCALIZED_TEXT(kDELETEMESSAGE, "Do you want to delete selected row(s) ?")
QM_LOCALIZED_TEXT(kDescription, "Description")
QM_LOCALIZED_TEXT(kDetails, "Details")
QM_LOCALIZED_TEXT(kDIRECTION, "Direction")
QM_LOCALIZED_TEXT(kDue, "Due")
QM_LOCALIZED_TEXT(kDueDateOn, "Due date")
QM_LOCALIZED_TEXT(kDueOn, "Due on")
QM_LOCALIZED_TEXT(kDuplicate, "Duplicate")
QM_LOCALIZED_TEXT(kDuplicateTakesTheModifications, "If you continue by clicking \"OK\" the copy will hold all modifications; \"%1\" keeps the content it was last saved with.")
QM_LOCALIZED_TEXT(kEditedActionFilteredHere, "The action being edited is no longer in the list: it does not pass the filters chosen on this computer.")
QM_LOCALIZED_TEXT(kEditedActionGone, "The action being edited is no longer in the list: it was changed or removed on another device.")
QM_LOCALIZED_TEXT(kEditedActionRowFilteredHere, "The row whose action was being edited is no longer in the list: it does not pass the filters chosen on this computer.")
QM_LOCALIZED_TEXT(kEditedActionRowGone, "The row whose action was being edited is no longer in the list: it was changed or deleted on another device.")
QM_LOCALIZED_TEXT(kEditedRowFilteredHere, "The row being edited is no longer in the list: it does not pass the filters chosen on this computer.")
QM_LOCALIZED_TEXT(kEditedRowGone, "The row being edited is no longer in the list: it was changed or deleted on another device.")
QM_LOCALIZED_TEXT(kEditMenu, "&Edit")
QM_LOCALIZED_TEXT(kErrorAccessingLogFile, "Error accessing L file:")
QM_LOCALIZED_TEXT(kErrorAccessingPersistenceFile, "Error accessing PERSISTENCE file:")
QM_LOCALIZED_TEXT(kErrorAccessingSettingsFile, "Error accessing Settings file:")
QM_LOCALIZED_TEXT(kErrorWritingExportFile, "Error writing EXPORT file.")
QM_LOCALIZED_TEXT(kErrorWritingPersistenceFile, "Error writing PERSISTENCE file.")
QM_LOCALIZED_TEXT(kErrorWritingSettingsFile, "Error writing Settings file:")
QM_LOCALIZED_TEXT(kExamples, "Examples")
QM_LOCALIZED_TEXT(kEXPIRED, "Expired")
QM_LOCALIZED_TEXT(kFalse, "False")
QM_LOCALIZED_TEXT(kFatherRowNoMorePresent, "Father row no more present, undo conversion is not possible")
QM_LOCALIZED_TEXT(kFieldHoldsAtMost, "This field holds at most %1 characters: what was typed or pasted beyond them was not taken.")
QM_LOCALIZED_TEXT(kFileChangedByAnotherProgram, "The file was changed by another program after it was opened or last saved.")
QM_LOCALIZED_TEXT(kFileChangedByAnotherProgramExplanation, "Overwrite it with the data shown here, save the data under another name, or cancel.")
QM_LOCALIZED_TEXT(kFileCouldNotBeWritten, "The file could not be written")
QM_LOCALIZED_TEXT(kFileDoesNotExist, "File does not exist")
QM_LOCALIZED_TEXT(kFileExistsReplace, "A file named \"%1\" already exists. Do you want to replace it?")
QM_LOCALIZED_TEXT(kFileExistsReplaceExplanation, "It is in the folder %1. Replacing it overwrites what it holds.")
QM_LOCALIZED_TEXT(kFileIsTheOpenDataFile, "This file is the data file open in Quillmont: nothing else is written over it.")
QM_LOCALIZED_TEXT(kFileIsTheProgramsOwn, "This file is one of Quillmont's own (its settings, its log or a lock file): data are not saved over it. Choose another name.")
QM_LOCALIZED_TEXT(kFileMenu, "&File")
QM_LOCALIZED_TEXT(kFileNameIsAFolder, "This is a folder, not a file. Type a name for the file in it (for example Budget.json).")
QM_LOCALIZED_TEXT(kFileNameMissing, "The name ends in \"/\": it names a folder, not a file. Type a name for the file after the folder (for example Budget.json).")
QM_LOCALIZED_TEXT(kFileNew, "New")
QM_LOCALIZED_TEXT(kFileOpen, "Open")
QM_LOCALIZED_TEXT(kFileOpenInAnotherCopy, "The file is already open in another copy of Quillmont.")
QM_LOCALIZED_TEXT(kFileOpenInAnotherCopyExplanation, "If both copies save it, the changes of one of them are lost.")
QM_LOCALIZED_TEXT(kFixed, "Fixed")
QM_LOCALIZED_TEXT(kFixedAccounts, "FixedAccounts")
QM_LOCALIZED_TEXT(kFlow, "Flow")
QM_LOCALIZED_TEXT(kFORECAST_TO, "Forecast to")
QM_LOCALIZED_TEXT(kFrom, "From")
QM_LOCALIZED_TEXT(kFuture, "Future")
QM_LOCALIZED_TEXT(kHalfYearly, "Six Months")
QM_LOCALIZED_TEXT(kHelp, "Help")
QM_LOCALIZED_TEXT(kHelpMenu, "&Help")
QM_LOCALIZED_TEXT(kIn, "In")
QM_LOCALIZED_TEXT(kIncome, "Income")
QM_LOCALIZED_TEXT(kIncrement, "Increment by")
QM_LOCALIZED_TEXT(kInOf, "%1 In")
QM_LOCALIZED_TEXT(kJsonSyntaxErrorAt, "The text is not valid JSON at line %1, column %2.")
QM_LOCALIZED_TEXT(kKeyRepeatedAt, "The key \"%1\" appears twice in the same object, the second time at line %2, column %3.")
QM_LOCALIZED_TEXT(kLogLinesNotWritten, "Sync lines that cannot be written are kept only in the %1 window, while it stays open. This message is not repeated.")
QM_LOCALIZED_TEXT(kM, "M")
QM_LOCALIZED_TEXT(kMONTH, "Month")
QM_LOCALIZED_TEXT(kMonthHasToBeAValueBetweenOneAndTwelve, "Month has to be a value between 1 and 12")
QM_LOCALIZED_TEXT(kMultipleUpdate, "Multiple update")
QM_LOCALIZED_TEXT(kMultiUpdate, "Multi update")
QM_LOCALIZED_TEXT(kNestedTooDeeplyAt, "The data are nested more than %3 levels deep at line %1, column %2.")
QM_LOCALIZED_TEXT(kNextActions, "Next actions")
QM_LOCALIZED_TEXT(kNo, "No")
QM_LOCALIZED_TEXT(kNoDataFileIsOpen, "No data file is open. Use the File menu to open or create one.")
QM_LOCALIZED_TEXT(kNone, "None")
QM_LOCALIZED_TEXT(kNotANumber, "\"%1\" is not a number.")
QM_LOCALIZED_TEXT(kNotARegularFile, "This is not a regular file.")
QM_LOCALIZED_TEXT(kNotesForRow, "Notes for row")
QM_LOCALIZED_TEXT(kNumberOutOfRangeAt, "The number at line %1, column %2 is out of range.")
QM_LOCALIZED_TEXT(kOpen, "Open")
QM_LOCALIZED_TEXT(kOpenAnyway, "Open Anyway")
QM_LOCALIZED_TEXT(kOperation, "Operation")
QM_LOCALIZED_TEXT(kOperations, "Operations")
QM_LOCALIZED_TEXT(kOrderHead, "Order")
QM_LOCALIZED_TEXT(kOrderLabel, "Orders")
QM_LOCALIZED_TEXT(kOut, "Out")
QM_LOCALIZED_TEXT(kOutcome, "Outcome")
QM_LOCALIZED_TEXT(kOutOf, "%1 Out")
QM_LOCALIZED_TEXT(kOverwrite, "Overwrite")
QM_LOCALIZED_TEXT(kOwner, "Owner")
QM_LOCALIZED_TEXT(kPast, "Past")
QM_LOCALIZED_TEXT(kPasteMenu, "&Paste")
QM_LOCALIZED_TEXT(kPAYED, "Payed")
QM_LOCALIZED_TEXT(kPeriod, "Period")
QM_LOCALIZED_TEXT(kPERSISTENCEDIRTYEXPLANATION, "If you continue by clicking \"OK\" all modifications will be lost !")
QM_LOCALIZED_TEXT(kPERSISTENCEDIRTYMESSAGE, "Warning: data are not saved")
QM_LOCALIZED_TEXT(kPivot, "Balance")
QM_LOCALIZED_TEXT(kPrev, "Prev")
QM_LOCALIZED_TEXT(kProspectHead, "Prospect")
QM_LOCALIZED_TEXT(kProspectLabel, "Prospects")
QM_LOCALIZED_TEXT(kQuarter, "Three Months")
QM_LOCALIZED_TEXT(kQuitMenu, "&Quit")
QM_LOCALIZED_TEXT(kREACHED, "Reached")
QM_LOCALIZED_TEXT(kReCenterWindows, "Re-center all")
QM_LOCALIZED_TEXT(kRecentFiles, "Recent files")
QM_LOCALIZED_TEXT(kRecentSearches, "Recent Searches")
QM_LOCALIZED_TEXT(kReference, "Reference")
QM_LOCALIZED_TEXT(kReferenceDate, "Reference date")
QM_LOCALIZED_TEXT(kReplace, "Replace")
QM_LOCALIZED_TEXT(kRowRenumberAndResend, "Row re-number and re-send")
QM_LOCALIZED_TEXT(kRowRenunber, "RowRenumber")
QM_LOCALIZED_TEXT(kRows, "Rows")
QM_LOCALIZED_TEXT(kSame, "Same")
QM_LOCALIZED_TEXT(kSave, "Save")
QM_LOCALIZED_TEXT(kSaveAs, "Save As")
QM_LOCALIZED_TEXT(kSEARCH, "Search")
QM_LOCALIZED_TEXT(kSelect, "Select")
QM_LOCALIZED_TEXT(kSelectADataFile, "Select a Quillmont (JSON) file")
QM_LOCALIZED_TEXT(kSelectAFolderForAttachments, "Select a folder for attachments")
QM_LOCALIZED_TEXT(kSelectAJsonFile, "Select a JSON file")
QM_LOCALIZED_TEXT(kSelectAllMenu, "Select &All")
QM_LOCALIZED_TEXT(kSelectAttachmentsFolder, "Select Attachments Folder")
QM_LOCALIZED_TEXT(kSelectedAccount, "Selected account")
QM_LOCALIZED_TEXT(kSelectedFilesWillBeAttachedToTheOperation, "Selected files will be attached to the current operation")
QM_LOCALIZED_TEXT(kSelectedRowsGone, "A selected row was removed while the dialog was open (by a sync): nothing was changed. Select the rows again.")
QM_LOCALIZED_TEXT(kSelectFilesToAttach, "Select files to attach")
QM_LOCALIZED_TEXT(kSet, "Set")
QM_LOCALIZED_TEXT(kSettingsFileKeptAs, "The damaged file was kept as %1; the program starts with new settings.")
QM_LOCALIZED_TEXT(kSettingsFileNotMoved, "The damaged file could not be moved aside (%1); no settings are saved until the next start.")
QM_LOCALIZED_TEXT(kSHIPPED, "Shipped")
QM_LOCALIZED_TEXT(kShowAll, "Show all")
QM_LOCALIZED_TEXT(kSHOWConfig, "Show Config")
QM_LOCALIZED_TEXT(kShowConnectedRow, "Show connected row")
QM_LOCALIZED_TEXT(kSmartquery, "Saved queries")
QM_LOCALIZED_TEXT(kSplit, "Split")
QM_LOCALIZED_TEXT(kSplitAmount, "Split amount")
QM_LOCALIZED_TEXT(kSplitCountOutOfRange, "The number of rows has to be a whole number between 1 and %1.")
QM_LOCALIZED_TEXT(kSplitRowIn, "Split selected row in")
QM_LOCALIZED_TEXT(kSTAGED, "Staged")
QM_LOCALIZED_TEXT(kSub, "Subtract")
QM_LOCALIZED_TEXT(kSubCategorizeBy, "Sub-categorize by")
QM_LOCALIZED_TEXT(kSubCategory, "Sub-category")
QM_LOCALIZED_TEXT(kSync, "Sync")
QM_LOCALIZED_TEXT(kSyncCertificateError, "Sync is not available: the certificate of the sync service could not be verified")
QM_LOCALIZED_TEXT(kSynced, "Synced")
QM_LOCALIZED_TEXT(kSyncKeyRefused, "Sync is not available: the sync service refused the API key")
QM_LOCALIZED_TEXT(kSyncKeyRefusedHint, "Check the key \"syncapikey\" in the settings file %1.")
QM_LOCALIZED_TEXT(kSyncLog, "Sync Log")
QM_LOCALIZED_TEXT(kSyncNotSecure, "Sync is not available: the address of the sync service is not HTTPS, the API key is not sent to it")
QM_LOCALIZED_TEXT(kSyncNotSet, "Sync is not available: no sync service is set (\"syncurl\" and \"syncapikey\" in the settings file)")
QM_LOCALIZED_TEXT(kSyncTimedOut, "Sync is not available: the sync service did not answer in time")
QM_LOCALIZED_TEXT(kSyncUnreachable, "Sync is not available: the sync service cannot be reached")
QM_LOCALIZED_TEXT(kSystem, "System")
QM_LOCALIZED_TEXT(kTemplateElements, "Template elements")
QM_LOCALIZED_TEXT(kTemplateNotAppliedRowConvertedElsewhere, "The template was not applied: the row it was chosen for was converted on another device, and a sync brought that here.")
QM_LOCALIZED_TEXT(kTemplateNotAppliedRowDeletedElsewhere, "The template was not applied: the row it was chosen for was deleted on another device, and a sync has removed it here.")
QM_LOCALIZED_TEXT(kTemplateNotAppliedRowGone, "The template was not applied: the row it was chosen for is no longer in the data file.")
QM_LOCALIZED_TEXT(kTemplates, "Templates")
QM_LOCALIZED_TEXT(kTextNotUtf8At, "The text is not UTF-8 at line %1, column %2.")
QM_LOCALIZED_TEXT(kThisFolderWillBePopulatedWithAttachmentReceivedFromSync, "This folder will be populated with attachments received on sync")
QM_LOCALIZED_TEXT(kTIMEBASE, "Time base")
QM_LOCALIZED_TEXT(kTo, "To")
QM_LOCALIZED_TEXT(kTopic, "Topic")
QM_LOCALIZED_TEXT(kTotal, "Total")
QM_LOCALIZED_TEXT(kTotals, "Totals")
QM_LOCALIZED_TEXT(kTransId, "Tr. ID")
QM_LOCALIZED_TEXT(kTrue, "True")
QM_LOCALIZED_TEXT(kTutorial, "Tutorial")
QM_LOCALIZED_TEXT(kTwoMonth, "Two Months")
QM_LOCALIZED_TEXT(kType, "Type")
QM_LOCALIZED_TEXT(kTypedOverChange, "%1 was changed on another device to \"%2\" while it was typed here. What was typed replaced it; the log keeps that version.")
QM_LOCALIZED_TEXT(kTypedTextNotWritten, "What was typed has not been written:")
QM_LOCALIZED_TEXT(kUndoConvert, "Undo convert")
QM_LOCALIZED_TEXT(kUndoMenu, "&Undo")
QM_LOCALIZED_TEXT(kUntitled, "Untitled")
QM_LOCALIZED_TEXT(kUpdateActionsDate, "Update actions date")
QM_LOCALIZED_TEXT(kUse, "Use")
QM_LOCALIZED_TEXT(kVariable, "Variable")
QM_LOCALIZED_TEXT(kVat, "VAT")
QM_LOCALIZED_TEXT(kWholeNumberBetween, "%1: \"%2\" is not a whole number between %3 and %4.")
QM_LOCALIZED_TEXT(kWindows, "Windows")
QM_LOCALIZED_TEXT(kWithVat, "With VAT")
QM_LOCALIZED_TEXT(kWON, "Won")
QM_LOCALIZED_TEXT(kY, "Y")
QM_LOCALIZED_TEXT(kYEAR, "Year")
QM_LOCALIZED_TEXT(kYearHasToBeAPositiveNumber, "Year has to be a positive number")
QM_LOCALIZED_TEXT(kYes, "Yes")
QM_LOCALIZED_TEXT(kYMD, "YMD")
QM_LOCALIZED_TEXT(kYOUMUSTSELECTATATLEASTONEROW, "You must select one or more rows")
QM_LOCALIZED_TEXT(kYOUMUSTSELECTONEROW, "You must select one row")

#undef QM_LOCALIZED_TEXT

namespace {
// Lists each generated text by its bare name, without the "AppLocalization." prefix used as the
// translation key, together with its English default and the address of its function. The defaults
// here are written out separately from those in the macro lines above, and nothing in this file
// ties the two together.
const Entry kEntries[] = {
    {"kAbout", "About", &kAbout},
    {"kAccount", "Account", &kAccount},
    {"kAccountFixedLabel", "Fixed", &kAccountFixedLabel},
    {"kAccountIncomeLabel", "Income", &kAccountIncomeLabel},
    {"kAccountOutcomeLabel", "Outcome", &kAccountOutcomeLabel},
    {"kAccountVariableLabel", "Variable", &kAccountVariableLabel},
    {"kActionChangedMeanwhile", "The action was changed or removed meanwhile: \"%1\" was not stored.", &kActionChangedMeanwhile},
    {"kActions", "Actions", &kActions},
    {"kActionsOverview", "Actions overview", &kActionsOverview},
    {"kActualHead", "Actual", &kActualHead},
    {"kActualLabel", "Actual", &kActualLabel},
    {"kAdd", "Add", &kAdd},
    {"kAll", "All", &kAll},
    {"kAmount", "Amount", &kAmount},
    {"kAnalytics", "Analytics", &kAnalytics},
    {"kAnalyticsRunFailed", "The analysis stopped: row %1 of %2 has no readable \"%3\". The lists stay empty until a run succeeds.", &kAnalyticsRunFailed},
    {"kAndMoreRows", "... and %1 more", &kAndMoreRows},
    {"kAttachmentFolderItemNeedToBeSet", "Attachment folder need to be set", &kAttachmentFolderItemNeedToBeSet},
    {"kAttachmentFolderItemNeedToBeSetExplanation", "Attachment folder need to be set to identify attachments during syncronization", &kAttachmentFolderItemNeedToBeSetExplanation},
    {"kAttachmentOutsideFolder", "The attachment lies outside the attachments folder and was not opened: %1", &kAttachmentOutsideFolder},
    {"kBudgetHead", "Budget", &kBudgetHead},
    {"kBudgetLabel", "Budget", &kBudgetLabel},
    {"kCancel", "Cancel", &kCancel},
    {"kCANNOTCONVERTACTUAL", "Cannot convert Actual rows", &kCANNOTCONVERTACTUAL},
    {"kCashflow", "Cashflow", &kCashflow},
    {"kCashflowAdjustAccount", "CASH FLOW ADJUST", &kCashflowAdjustAccount},
    {"kCategorizeBy", "Categorize by", &kCategorizeBy},
    {"kCategory", "Category", &kCategory},
    {"kClean", "Clean", &kClean},
    {"kClear", "Clear", &kClear},
    {"kClose", "Close", &kClose},
    {"kCombo", "Combo View", &kCombo},
    {"kCompleted", "Completed", &kCompleted},
    {"kConfiguration", "Configuration", &kConfiguration},
    {"kConsider_to", "Consider to", &kConsider_to},
    {"kConvert", "Convert", &kConvert},
    {"kConvertedFrom", "Converted from", &kConvertedFrom},
    {"kConvertedOn", "Converted on", &kConvertedOn},
    {"kCopyActions", "Copy actions", &kCopyActions},
    {"kCopyMenu", "&Copy", &kCopyMenu},
    {"kCSVExport", "CSVExport", &kCSVExport},
    {"kCutMenu", "Cu&t", &kCutMenu},
    {"kD", "D", &kD},
    {"kDATAENTRY", "Data entry", &kDATAENTRY},
    {"kDataExportedToFile", "Data exported to file: %1", &kDataExportedToFile},
    {"kDataFileEntryNotAnArray", "The entry \"%1\" is not a JSON array.", &kDataFileEntryNotAnArray},
    {"kDataFileEntryNotAnObject", "The entry \"%1\" is not a JSON object.", &kDataFileEntryNotAnObject},
    {"kDataFileNotAnObject", "The file does not hold a JSON object.", &kDataFileNotAnObject},
    {"kDataFileTooLarge", "The file is too large to open: a data file may have at most %1 MiB.", &kDataFileTooLarge},
    {"kDataFileType", "Quillmont data file", &kDataFileType},
    {"kDate", "Date", &kDate},
    {"kDateNotReadable", "\"%1\" is not a valid date (expected e.g. %2).", &kDateNotReadable},
    {"kDAY", "Day", &kDAY},
    {"kDayHasToBeAValueCompatibleWithSelectedMonth", "Day has to be a value compatible with Month", &kDayHasToBeAValueCompatibleWithSelectedMonth},
    {"kDELETE", "Delete", &kDELETE},
    {"KDELETEEXPLANATION", "If you click \"Delete\" selected row(s) will be deleted permanently", &KDELETEEXPLANATION},
    {"KDELETEFILEEXPLANATION", "If you click \"Delete\" selected files(s) will be no more connected to selected operation permanently (file still exists on disk)", &KDELETEFILEEXPLANATION},
    {"kDELETEFILEMESSAGE", "Do you want to delete selected file(s) ?", &kDELETEFILEMESSAGE},
    {"kDeleteMenu", "&Delete", &kDeleteMenu},
    {"kDELETEMESSAGE", "Do you want to delete selected row(s) ?", &kDELETEMESSAGE},
    {"kDescription", "Description", &kDescription},
    {"kDetails", "Details", &kDetails},
    {"kDIRECTION", "Direction", &kDIRECTION},
    {"kDue", "Due", &kDue},
    {"kDueDateOn", "Due date", &kDueDateOn},
    {"kDueOn", "Due on", &kDueOn},
    {"kDuplicate", "Duplicate", &kDuplicate},
    {"kDuplicateTakesTheModifications", "If you continue by clicking \"OK\" the copy will hold all modifications; \"%1\" keeps the content it was last saved with.", &kDuplicateTakesTheModifications},
    {"kEditedActionFilteredHere", "The action being edited is no longer in the list: it does not pass the filters chosen on this computer.", &kEditedActionFilteredHere},
    {"kEditedActionGone", "The action being edited is no longer in the list: it was changed or removed on another device.", &kEditedActionGone},
    {"kEditedActionRowFilteredHere", "The row whose action was being edited is no longer in the list: it does not pass the filters chosen on this computer.", &kEditedActionRowFilteredHere},
    {"kEditedActionRowGone", "The row whose action was being edited is no longer in the list: it was changed or deleted on another device.", &kEditedActionRowGone},
    {"kEditedRowFilteredHere", "The row being edited is no longer in the list: it does not pass the filters chosen on this computer.", &kEditedRowFilteredHere},
    {"kEditedRowGone", "The row being edited is no longer in the list: it was changed or deleted on another device.", &kEditedRowGone},
    {"kEditMenu", "&Edit", &kEditMenu},
    {"kErrorAccessingLogFile", "Error accessing L file:", &kErrorAccessingLogFile},
    {"kErrorAccessingPersistenceFile", "Error accessing PERSISTENCE file:", &kErrorAccessingPersistenceFile},
    {"kErrorAccessingSettingsFile", "Error accessing Settings file:", &kErrorAccessingSettingsFile},
    {"kErrorWritingExportFile", "Error writing EXPORT file.", &kErrorWritingExportFile},
    {"kErrorWritingPersistenceFile", "Error writing PERSISTENCE file.", &kErrorWritingPersistenceFile},
    {"kErrorWritingSettingsFile", "Error writing Settings file:", &kErrorWritingSettingsFile},
    {"kExamples", "Examples", &kExamples},
    {"kEXPIRED", "Expired", &kEXPIRED},
    {"kFalse", "False", &kFalse},
    {"kFatherRowNoMorePresent", "Father row no more present, undo conversion is not possible", &kFatherRowNoMorePresent},
    {"kFieldHoldsAtMost", "This field holds at most %1 characters: what was typed or pasted beyond them was not taken.", &kFieldHoldsAtMost},
    {"kFileChangedByAnotherProgram", "The file was changed by another program after it was opened or last saved.", &kFileChangedByAnotherProgram},
    {"kFileChangedByAnotherProgramExplanation", "Overwrite it with the data shown here, save the data under another name, or cancel.", &kFileChangedByAnotherProgramExplanation},
    {"kFileCouldNotBeWritten", "The file could not be written", &kFileCouldNotBeWritten},
    {"kFileDoesNotExist", "File does not exist", &kFileDoesNotExist},
    {"kFileExistsReplace", "A file named \"%1\" already exists. Do you want to replace it?", &kFileExistsReplace},
    {"kFileExistsReplaceExplanation", "It is in the folder %1. Replacing it overwrites what it holds.", &kFileExistsReplaceExplanation},
    {"kFileIsTheOpenDataFile", "This file is the data file open in Quillmont: nothing else is written over it.", &kFileIsTheOpenDataFile},
    {"kFileIsTheProgramsOwn", "This file is one of Quillmont's own (its settings, its log or a lock file): data are not saved over it. Choose another name.", &kFileIsTheProgramsOwn},
    {"kFileMenu", "&File", &kFileMenu},
    {"kFileNameIsAFolder", "This is a folder, not a file. Type a name for the file in it (for example Budget.json).", &kFileNameIsAFolder},
    {"kFileNameMissing", "The name ends in \"/\": it names a folder, not a file. Type a name for the file after the folder (for example Budget.json).", &kFileNameMissing},
    {"kFileNew", "New", &kFileNew},
    {"kFileOpen", "Open", &kFileOpen},
    {"kFileOpenInAnotherCopy", "The file is already open in another copy of Quillmont.", &kFileOpenInAnotherCopy},
    {"kFileOpenInAnotherCopyExplanation", "If both copies save it, the changes of one of them are lost.", &kFileOpenInAnotherCopyExplanation},
    {"kFixed", "Fixed", &kFixed},
    {"kFixedAccounts", "FixedAccounts", &kFixedAccounts},
    {"kFlow", "Flow", &kFlow},
    {"kFORECAST_TO", "Forecast to", &kFORECAST_TO},
    {"kFrom", "From", &kFrom},
    {"kFuture", "Future", &kFuture},
    {"kHalfYearly", "Six Months", &kHalfYearly},
    {"kHelp", "Help", &kHelp},
    {"kHelpMenu", "&Help", &kHelpMenu},
    {"kIn", "In", &kIn},
    {"kIncome", "Income", &kIncome},
    {"kIncrement", "Increment by", &kIncrement},
    {"kInOf", "%1 In", &kInOf},
    {"kJsonSyntaxErrorAt", "The text is not valid JSON at line %1, column %2.", &kJsonSyntaxErrorAt},
    {"kKeyRepeatedAt", "The key \"%1\" appears twice in the same object, the second time at line %2, column %3.", &kKeyRepeatedAt},
    {"kLogLinesNotWritten", "Sync lines that cannot be written are kept only in the %1 window, while it stays open. This message is not repeated.", &kLogLinesNotWritten},
    {"kM", "M", &kM},
    {"kMONTH", "Month", &kMONTH},
    {"kMonthHasToBeAValueBetweenOneAndTwelve", "Month has to be a value between 1 and 12", &kMonthHasToBeAValueBetweenOneAndTwelve},
    {"kMultipleUpdate", "Multiple update", &kMultipleUpdate},
    {"kMultiUpdate", "Multi update", &kMultiUpdate},
    {"kNestedTooDeeplyAt", "The data are nested more than %3 levels deep at line %1, column %2.", &kNestedTooDeeplyAt},
    {"kNextActions", "Next actions", &kNextActions},
    {"kNo", "No", &kNo},
    {"kNoDataFileIsOpen", "No data file is open. Use the File menu to open or create one.", &kNoDataFileIsOpen},
    {"kNone", "None", &kNone},
    {"kNotANumber", "\"%1\" is not a number.", &kNotANumber},
    {"kNotARegularFile", "This is not a regular file.", &kNotARegularFile},
    {"kNotesForRow", "Notes for row", &kNotesForRow},
    {"kNumberOutOfRangeAt", "The number at line %1, column %2 is out of range.", &kNumberOutOfRangeAt},
    {"kOpen", "Open", &kOpen},
    {"kOpenAnyway", "Open Anyway", &kOpenAnyway},
    {"kOperation", "Operation", &kOperation},
    {"kOperations", "Operations", &kOperations},
    {"kOrderHead", "Order", &kOrderHead},
    {"kOrderLabel", "Orders", &kOrderLabel},
    {"kOut", "Out", &kOut},
    {"kOutcome", "Outcome", &kOutcome},
    {"kOutOf", "%1 Out", &kOutOf},
    {"kOverwrite", "Overwrite", &kOverwrite},
    {"kOwner", "Owner", &kOwner},
    {"kPast", "Past", &kPast},
    {"kPasteMenu", "&Paste", &kPasteMenu},
    {"kPAYED", "Payed", &kPAYED},
    {"kPeriod", "Period", &kPeriod},
    {"kPERSISTENCEDIRTYEXPLANATION", "If you continue by clicking \"OK\" all modifications will be lost !", &kPERSISTENCEDIRTYEXPLANATION},
    {"kPERSISTENCEDIRTYMESSAGE", "Warning: data are not saved", &kPERSISTENCEDIRTYMESSAGE},
    {"kPivot", "Balance", &kPivot},
    {"kPrev", "Prev", &kPrev},
    {"kProspectHead", "Prospect", &kProspectHead},
    {"kProspectLabel", "Prospects", &kProspectLabel},
    {"kQuarter", "Three Months", &kQuarter},
    {"kQuitMenu", "&Quit", &kQuitMenu},
    {"kREACHED", "Reached", &kREACHED},
    {"kReCenterWindows", "Re-center all", &kReCenterWindows},
    {"kRecentFiles", "Recent files", &kRecentFiles},
    {"kRecentSearches", "Recent Searches", &kRecentSearches},
    {"kReference", "Reference", &kReference},
    {"kReferenceDate", "Reference date", &kReferenceDate},
    {"kReplace", "Replace", &kReplace},
    {"kRowRenumberAndResend", "Row re-number and re-send", &kRowRenumberAndResend},
    {"kRowRenunber", "RowRenumber", &kRowRenunber},
    {"kRows", "Rows", &kRows},
    {"kSame", "Same", &kSame},
    {"kSave", "Save", &kSave},
    {"kSaveAs", "Save As", &kSaveAs},
    {"kSEARCH", "Search", &kSEARCH},
    {"kSelect", "Select", &kSelect},
    {"kSelectADataFile", "Select a Quillmont (JSON) file", &kSelectADataFile},
    {"kSelectAFolderForAttachments", "Select a folder for attachments", &kSelectAFolderForAttachments},
    {"kSelectAJsonFile", "Select a JSON file", &kSelectAJsonFile},
    {"kSelectAllMenu", "Select &All", &kSelectAllMenu},
    {"kSelectAttachmentsFolder", "Select Attachments Folder", &kSelectAttachmentsFolder},
    {"kSelectedAccount", "Selected account", &kSelectedAccount},
    {"kSelectedFilesWillBeAttachedToTheOperation", "Selected files will be attached to the current operation", &kSelectedFilesWillBeAttachedToTheOperation},
    {"kSelectedRowsGone", "A selected row was removed while the dialog was open (by a sync): nothing was changed. Select the rows again.", &kSelectedRowsGone},
    {"kSelectFilesToAttach", "Select files to attach", &kSelectFilesToAttach},
    {"kSet", "Set", &kSet},
    {"kSettingsFileKeptAs", "The damaged file was kept as %1; the program starts with new settings.", &kSettingsFileKeptAs},
    {"kSettingsFileNotMoved", "The damaged file could not be moved aside (%1); no settings are saved until the next start.", &kSettingsFileNotMoved},
    {"kSHIPPED", "Shipped", &kSHIPPED},
    {"kShowAll", "Show all", &kShowAll},
    {"kSHOWConfig", "Show Config", &kSHOWConfig},
    {"kShowConnectedRow", "Show connected row", &kShowConnectedRow},
    {"kSmartquery", "Saved queries", &kSmartquery},
    {"kSplit", "Split", &kSplit},
    {"kSplitAmount", "Split amount", &kSplitAmount},
    {"kSplitCountOutOfRange", "The number of rows has to be a whole number between 1 and %1.", &kSplitCountOutOfRange},
    {"kSplitRowIn", "Split selected row in", &kSplitRowIn},
    {"kSTAGED", "Staged", &kSTAGED},
    {"kSub", "Subtract", &kSub},
    {"kSubCategorizeBy", "Sub-categorize by", &kSubCategorizeBy},
    {"kSubCategory", "Sub-category", &kSubCategory},
    {"kSync", "Sync", &kSync},
    {"kSyncCertificateError", "Sync is not available: the certificate of the sync service could not be verified", &kSyncCertificateError},
    {"kSynced", "Synced", &kSynced},
    {"kSyncKeyRefused", "Sync is not available: the sync service refused the API key", &kSyncKeyRefused},
    {"kSyncKeyRefusedHint", "Check the key \"syncapikey\" in the settings file %1.", &kSyncKeyRefusedHint},
    {"kSyncLog", "Sync Log", &kSyncLog},
    {"kSyncNotSecure", "Sync is not available: the address of the sync service is not HTTPS, the API key is not sent to it", &kSyncNotSecure},
    {"kSyncNotSet", "Sync is not available: no sync service is set (\"syncurl\" and \"syncapikey\" in the settings file)", &kSyncNotSet},
    {"kSyncTimedOut", "Sync is not available: the sync service did not answer in time", &kSyncTimedOut},
    {"kSyncUnreachable", "Sync is not available: the sync service cannot be reached", &kSyncUnreachable},
    {"kSystem", "System", &kSystem},
    {"kTemplateElements", "Template elements", &kTemplateElements},
    {"kTemplateNotAppliedRowConvertedElsewhere", "The template was not applied: the row it was chosen for was converted on another device, and a sync brought that here.", &kTemplateNotAppliedRowConvertedElsewhere},
    {"kTemplateNotAppliedRowDeletedElsewhere", "The template was not applied: the row it was chosen for was deleted on another device, and a sync has removed it here.", &kTemplateNotAppliedRowDeletedElsewhere},
    {"kTemplateNotAppliedRowGone", "The template was not applied: the row it was chosen for is no longer in the data file.", &kTemplateNotAppliedRowGone},
    {"kTemplates", "Templates", &kTemplates},
    {"kTextNotUtf8At", "The text is not UTF-8 at line %1, column %2.", &kTextNotUtf8At},
    {"kThisFolderWillBePopulatedWithAttachmentReceivedFromSync", "This folder will be populated with attachments received on sync", &kThisFolderWillBePopulatedWithAttachmentReceivedFromSync},
    {"kTIMEBASE", "Time base", &kTIMEBASE},
    {"kTo", "To", &kTo},
    {"kTopic", "Topic", &kTopic},
    {"kTotal", "Total", &kTotal},
    {"kTotals", "Totals", &kTotals},
    {"kTransId", "Tr. ID", &kTransId},
    {"kTrue", "True", &kTrue},
    {"kTutorial", "Tutorial", &kTutorial},
    {"kTwoMonth", "Two Months", &kTwoMonth},
    {"kType", "Type", &kType},
    {"kTypedOverChange", "%1 was changed on another device to \"%2\" while it was typed here. What was typed replaced it; the log keeps that version.", &kTypedOverChange},
    {"kTypedTextNotWritten", "What was typed has not been written:", &kTypedTextNotWritten},
    {"kUndoConvert", "Undo convert", &kUndoConvert},
    {"kUndoMenu", "&Undo", &kUndoMenu},
    {"kUntitled", "Untitled", &kUntitled},
    {"kUpdateActionsDate", "Update actions date", &kUpdateActionsDate},
    {"kUse", "Use", &kUse},
    {"kVariable", "Variable", &kVariable},
    {"kVat", "VAT", &kVat},
    {"kWholeNumberBetween", "%1: \"%2\" is not a whole number between %3 and %4.", &kWholeNumberBetween},
    {"kWindows", "Windows", &kWindows},
    {"kWithVat", "With VAT", &kWithVat},
    {"kWON", "Won", &kWON},
    {"kY", "Y", &kY},
    {"kYEAR", "Year", &kYEAR},
    {"kYearHasToBeAPositiveNumber", "Year has to be a positive number", &kYearHasToBeAPositiveNumber},
    {"kYes", "Yes", &kYes},
    {"kYMD", "YMD", &kYMD},
    {"kYOUMUSTSELECTATATLEASTONEROW", "You must select one or more rows", &kYOUMUSTSELECTATATLEASTONEROW},
    {"kYOUMUSTSELECTONEROW", "You must select one row", &kYOUMUSTSELECTONEROW},
};
} // namespace

// The span covers the static kEntries array, so it stays valid for the whole run and nothing is
// copied.
std::span<const Entry> Entries()
{
    // The array converts to a span whose length is deduced from the array itself, so entries added
    // to kEntries are included without further changes.
    return kEntries;
}

} // namespace AppLocalization
