/*
 * Finds and installs Qt translations for the application's texts, and turns each text into a
 * function that returns its translation or its English default. InstallTranslations picks a
 * language from the user's preferences and loads its translation file from the resources, trying
 * more general codes in turn. UseTranslator then installs it on the application, replacing and
 * deleting the one installed before. Lookup with an empty language asks that installed translator;
 * with a named language it uses a separate translator cached per normalized code, which is never
 * installed. The texts below pass a key built from their own name to Lookup, and kEntries lists
 * them with their names and defaults for Entries().
 */
#include "shell/core/AppLocalization.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

#include <map>
#include <memory>

namespace AppLocalization {

namespace {

// The translation context of every lookup, so the translation files must file their texts under
// this same context for any of them to be found.
constexpr char kContext[] = "AppLocalization";

// The translator installed on the application by this module (owned by the
// application object, so it goes away with it).
QPointer<QTranslator>& InstalledTranslator()
{
    // A QPointer turns null by itself when the translator is deleted, for instance together with
    // the application object that owns it. UseTranslator therefore never removes or deletes a
    // translator that is already gone.
    static QPointer<QTranslator> translator;
    return translator;
}

// "it-IT.UTF-8@euro" -> "it_IT"; "" for nothing usable.
QString NormalizedLanguageCode(const QString& language)
{
    // Surrounding spaces are dropped first, so a value made only of spaces ends as "" and callers
    // treat it as no language. Case is left as it is.
    QString code = language.trimmed();
    for (qsizetype i = 0; i < code.size(); ++i) {
        // Only the first '.' or '@' counts: in "it-IT.UTF-8@euro" the '.' at index 5 cuts the text
        // to "it-IT" and the loop stops there.
        if (code[i] == QLatin1Char('.') || code[i] == QLatin1Char('@')) {
            code.truncate(i);
            break;
        }
    }
    // Done after the cut, so "it-IT" becomes "it_IT", the separator that FallbackCodes and the
    // translation file names use.
    code.replace(QLatin1Char('-'), QLatin1Char('_'));
    return code;
}

bool IsEnglish(const QString& code)
{
    // Only the part before the first '_' is compared, ignoring case: "en_GB" and "EN" are English,
    // while "eng" and "" are not.
    return code.section(QLatin1Char('_'), 0, 0).compare(QLatin1String("en"), Qt::CaseInsensitive) == 0;
}

// "zh_Hant_TW" -> "zh_Hant_TW", "zh_Hant", "zh".
QStringList FallbackCodes(const QString& code)
{
    // An empty code gives an empty list, so LoadTranslator tries no file for it.
    QStringList codes;
    QString c = code;
    while (!c.isEmpty()) {
        codes << c;
        // With no '_' left the most general code has already been added. For "zh_Hant_TW" the loop
        // adds "zh_Hant_TW", cuts at index 7 to add "zh_Hant", cuts at index 2 to add "zh", then
        // stops.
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
    // Candidates go from most specific to most general, so "de_AT" uses quillmont_de_AT.qm when it
    // exists and falls back to quillmont_de.qm otherwise.
    for (const QString& candidate : FallbackCodes(code)) {
        const QString path = TranslationFilePath(candidate);
        // Checking for the file first avoids creating a translator for every missing candidate.
        if (!QFile::exists(path))
            continue;
        auto translator = std::make_unique<QTranslator>();
        // If a file exists but fails to load, the translator is dropped at the end of this pass
        // and the next, more general code is tried.
        if (translator->load(path)) {
            if (languageLoaded)
                *languageLoaded = candidate;
            return translator;
        }
    }
    // Reached for an empty code too, since FallbackCodes then yields no candidates.
    return nullptr;
}

// The translator of an explicitly named language, loaded once per run so the
// same key and language always give the same text. nullptr for English and
// for languages without a translation file.
QTranslator* TranslatorForLanguage(const QString& language)
{
    // The map lives for the whole run and owns every translator it holds. Each key is a normalized
    // code, so "it-IT" and "it_IT" share one entry.
    static std::map<QString, std::unique_ptr<QTranslator>> translators;
    const QString code = NormalizedLanguageCode(language);
    // A miss stores its result even when that result is nullptr. A language without a file is
    // therefore probed only once, and later calls return the cached null.
    auto it = translators.find(code);
    if (it == translators.end()) {
        std::unique_ptr<QTranslator> translator;
        // Empty and English codes get no translator: Lookup then finds no text and returns the
        // English default.
        if (!code.isEmpty() && !IsEnglish(code))
            translator = LoadTranslator(code, nullptr);
        // emplace cannot meet an existing key here, because find just missed it, so the returned
        // iterator always points at the new entry.
        it = translators.emplace(code, std::move(translator)).first;
    }
    return it->second.get();
}

} // namespace

QString TranslationFilePath(const QString& languageCode)
{
    // The ":/" prefix points into the Qt resources built into the program, not the disk. For
    // example "it_IT" gives ":/i18n/quillmont_it_IT.qm".
    return QStringLiteral(":/i18n/quillmont_%1.qm").arg(languageCode);
}

QString Lookup(const char* key, const char* englishDefault, const QString& language)
{
    // Stays empty when a named language has no translator, so the English default is used.
    QString text;
    if (language.isEmpty()) {
        // Asks every translator installed on the application; without one
        // (or without an application object) the key itself comes back.
        text = QCoreApplication::translate(kContext, key);
        // translate hands back its source text when nothing matches, so a result equal to the key
        // counts as no translation. Without this step the key itself, such as
        // "AppLocalization.kAbout", would be shown to the user.
        if (text == QLatin1String(key))
            text.clear();
    } else if (QTranslator* translator = TranslatorForLanguage(language)) {
        // Unlike the application-wide call above, QTranslator::translate returns an empty string
        // when it has no text, so no comparison with the key is needed.
        text = translator->translate(kContext, key);
    }
    // An empty translation is an unfinished one: the default applies.
    if (text.isEmpty())
        return QString::fromUtf8(englishDefault);
    return text;
}

QString Lookup(const QString& key, const QString& englishDefault, const QString& language)
{
    // Keeps the UTF-8 bytes alive for as long as the const char* overload uses its pointer.
    const QByteArray keyUtf8 = key.toUtf8();
    // An empty default makes an empty result mean "no translation", so the caller's QString
    // default can be applied below without turning it into UTF-8 bytes.
    const QString text = Lookup(keyUtf8.constData(), "", language);
    return text.isEmpty() ? englishDefault : text;
}

void UseTranslator(QTranslator* translator)
{
    // UseTranslator takes ownership of translator: it is either parented to the application or
    // deleted here, so callers must not delete it afterwards. Passing nullptr only removes the
    // current one.
    QPointer<QTranslator>& installed = InstalledTranslator();
    // The old translator is removed before it is deleted, so the application never keeps a pointer
    // to a deleted translator.
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed.data();
    }
    // Cleared before the early returns, so after a null argument or a missing application nothing
    // is recorded as installed.
    installed = nullptr;
    if (!translator)
        return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        // Nothing to install it on: texts stay in English.
        delete translator;
        return;
    }
    // With the application as parent, the translator is deleted along with it. The QPointer above
    // then turns null.
    translator->setParent(app);
    // From here on QCoreApplication::translate, and so Lookup with an empty language, finds this
    // translator's texts.
    QCoreApplication::installTranslator(translator);
    installed = translator;
}

QString InstallTranslations(const QString& language)
{
    // An empty language means the system's UI languages, in the user's order of preference. A
    // named language is the only candidate then, with no fallback to the system's list.
    const QStringList preferences =
        language.isEmpty() ? QLocale::system().uiLanguages() : QStringList{language};
    for (const QString& preference : preferences) {
        const QString code = NormalizedLanguageCode(preference);
        // "C" and "POSIX" name the plain default locale rather than a language, so they are
        // skipped like empty entries.
        if (code.isEmpty() || code == QLatin1String("C") || code == QLatin1String("POSIX"))
            continue;
        // The defaults are English: a user who prefers English gets them,
        // even when a later preference has a translation file.
        if (IsEnglish(code))
            break;
        QString loaded;
        // The code returned can be more general than the one asked for. If only quillmont_de.qm
        // exists, "de-AT" installs it and returns "de".
        if (std::unique_ptr<QTranslator> translator = LoadTranslator(code, &loaded)) {
            UseTranslator(translator.release());
            return loaded;
        }
    }
    // Reached when no preference has a file, or when English comes before any that does. Any
    // translator installed earlier is removed, so texts fall back to the English defaults.
    UseTranslator(nullptr);
    return QString();
}

// ---------------------------------------------------------------- the texts

#define QM_LOCALIZED_TEXT(name, englishDefault)                           \
    QString name(const QString& language)                                 \
    {                                                                     \
        return Lookup("AppLocalization." #name, englishDefault, language); \
    }

// Each line defines a function whose key is "AppLocalization." followed by its own name, for
// example "AppLocalization.kAbout". Its language argument goes to Lookup unchanged, so an empty
// one asks the installed translator.
QM_LOCALIZED_TEXT(kAbout, "About")
QM_LOCALIZED_TEXT(kAccount, "Account")
QM_LOCALIZED_TEXT(kAccountFixedLabel, "Fixed")
QM_LOCALIZED_TEXT(kAccountIncomeLabel, "Income")
QM_LOCALIZED_TEXT(kAccountOutcomeLabel, "Outcome")
QM_LOCALIZED_TEXT(kAccountVariableLabel, "Variable")
QM_LOCALIZED_TEXT(kActualLabel, "Actual")
QM_LOCALIZED_TEXT(kAdd, "Add")
QM_LOCALIZED_TEXT(kAll, "All")
QM_LOCALIZED_TEXT(kAmount, "Amount")
QM_LOCALIZED_TEXT(kAnalytics, "Analytics")
QM_LOCALIZED_TEXT(kAttachmentFolderItemNeedToBeSet, "Attachment folder need to be set")
QM_LOCALIZED_TEXT(kAttachmentFolderItemNeedToBeSetExplanation, "Attachment folder need to be set to identify attachments during syncronization")
QM_LOCALIZED_TEXT(kBudgetLabel, "Budget")
QM_LOCALIZED_TEXT(kCancel, "Cancel")
QM_LOCALIZED_TEXT(kCANNOTCONVERTACTUAL, "Cannot convert Actual rows")
QM_LOCALIZED_TEXT(kCashflow, "Cashflow")
QM_LOCALIZED_TEXT(kCashflowAdjustAccount, "CASH FLOW ADJUST")
QM_LOCALIZED_TEXT(kClean, "Clean")
QM_LOCALIZED_TEXT(kCombo, "Combo View")
QM_LOCALIZED_TEXT(kCompleted, "Completed")
QM_LOCALIZED_TEXT(kConsider_to, "Consider to")
QM_LOCALIZED_TEXT(kConvert, "Convert")
QM_LOCALIZED_TEXT(kConvertedFrom, "Converted from")
QM_LOCALIZED_TEXT(kCopyActions, "Copy actions")
QM_LOCALIZED_TEXT(kCSVExport, "CSVExport")
QM_LOCALIZED_TEXT(kD, "D")
QM_LOCALIZED_TEXT(kDATAENTRY, "Data entry")
QM_LOCALIZED_TEXT(kDataFileTooLarge, "The file is too large to open: a data file may have at most %1 MiB.")
QM_LOCALIZED_TEXT(kDate, "Date")
QM_LOCALIZED_TEXT(kDAY, "Day")
QM_LOCALIZED_TEXT(kDayHasToBeAValueCompatibleWithSelectedMonth, "Day has to be a value compatible with Month")
QM_LOCALIZED_TEXT(kDELETE, "Delete")
QM_LOCALIZED_TEXT(KDELETEEXPLANATION, "If you click \"Delete\" selected row(s) will be deleted permanently")
QM_LOCALIZED_TEXT(KDELETEFILEEXPLANATION, "If you click \"Delete\" selected files(s) will be no more connected to selected operation permanently (file still exists on disk)")
QM_LOCALIZED_TEXT(kDELETEFILEMESSAGE, "Do you want to delete selected file(s) ?")
QM_LOCALIZED_TEXT(kDELETEMESSAGE, "Do you want to delete selected row(s) ?")
QM_LOCALIZED_TEXT(kDescription, "Description")
QM_LOCALIZED_TEXT(kDIRECTION, "Direction")
QM_LOCALIZED_TEXT(kDue, "Due")
QM_LOCALIZED_TEXT(kDueOn, "Due on")
QM_LOCALIZED_TEXT(kDuplicate, "Duplicate")
QM_LOCALIZED_TEXT(kExamples, "Examples")
QM_LOCALIZED_TEXT(kEXPIRED, "Expired")
QM_LOCALIZED_TEXT(kFatherRowNoMorePresent, "Father row no more present, undo conversion is not possible")
QM_LOCALIZED_TEXT(kFileChangedByAnotherProgram, "The file was changed by another program after it was opened or last saved.")
QM_LOCALIZED_TEXT(kFileChangedByAnotherProgramExplanation, "Overwrite it with the data shown here, save the data under another name, or cancel.")
QM_LOCALIZED_TEXT(kFileDoesNotExist, "File does not exist")
QM_LOCALIZED_TEXT(kFileNew, "New")
QM_LOCALIZED_TEXT(kFileOpen, "Open")
QM_LOCALIZED_TEXT(kFileOpenInAnotherCopy, "The file is already open in another copy of Quillmont.")
QM_LOCALIZED_TEXT(kFileOpenInAnotherCopyExplanation, "If both copies save it, the changes of one of them are lost.")
QM_LOCALIZED_TEXT(kFixed, "Fixed")
QM_LOCALIZED_TEXT(kFORECAST_TO, "Forecast to")
QM_LOCALIZED_TEXT(kFuture, "Future")
QM_LOCALIZED_TEXT(kHalfYearly, "Six Months")
QM_LOCALIZED_TEXT(kHelp, "Help")
QM_LOCALIZED_TEXT(kIncome, "Income")
QM_LOCALIZED_TEXT(kIncrement, "Increment by")
QM_LOCALIZED_TEXT(kM, "M")
QM_LOCALIZED_TEXT(kMONTH, "Month")
QM_LOCALIZED_TEXT(kMonthHasToBeAValueBetweenOneAndTwelve, "Month has to be a value between 1 and 12")
QM_LOCALIZED_TEXT(kMultiUpdate, "Multi update")
QM_LOCALIZED_TEXT(kNextActions, "Next actions")
QM_LOCALIZED_TEXT(kNo, "No")
QM_LOCALIZED_TEXT(kNone, "None")
QM_LOCALIZED_TEXT(kNotARegularFile, "This is not a regular file.")
QM_LOCALIZED_TEXT(kNotesForRow, "Notes for row")
QM_LOCALIZED_TEXT(kOpen, "Open")
QM_LOCALIZED_TEXT(kOpenAnyway, "Open Anyway")
QM_LOCALIZED_TEXT(kOperation, "Operation")
QM_LOCALIZED_TEXT(kOperations, "Operations")
QM_LOCALIZED_TEXT(kOrderLabel, "Orders")
QM_LOCALIZED_TEXT(kOutcome, "Outcome")
QM_LOCALIZED_TEXT(kOverwrite, "Overwrite")
QM_LOCALIZED_TEXT(kOwner, "Owner")
QM_LOCALIZED_TEXT(kPast, "Past")
QM_LOCALIZED_TEXT(kPAYED, "Payed")
QM_LOCALIZED_TEXT(kPERSISTENCEDIRTYEXPLANATION, "If you continue by clicking \"OK\" all modifications will be lost !")
QM_LOCALIZED_TEXT(kPERSISTENCEDIRTYMESSAGE, "Warning: data are not saved")
QM_LOCALIZED_TEXT(kPivot, "Balance")
QM_LOCALIZED_TEXT(kProspectLabel, "Prospects")
QM_LOCALIZED_TEXT(kQuarter, "Three Months")
QM_LOCALIZED_TEXT(kREACHED, "Reached")
QM_LOCALIZED_TEXT(kReCenterWindows, "Re-center all")
QM_LOCALIZED_TEXT(kRecentFiles, "Recent files")
QM_LOCALIZED_TEXT(kReference, "Reference")
QM_LOCALIZED_TEXT(kRowRenumberAndResend, "Row re-number and re-send")
QM_LOCALIZED_TEXT(kRowRenunber, "RowRenumber")
QM_LOCALIZED_TEXT(kRows, "Rows")
QM_LOCALIZED_TEXT(kSave, "Save")
QM_LOCALIZED_TEXT(kSaveAs, "Save As")
QM_LOCALIZED_TEXT(kSEARCH, "Search")
QM_LOCALIZED_TEXT(kSelect, "Select")
QM_LOCALIZED_TEXT(kSelectAFolderForAttachments, "Select a folder for attachments")
QM_LOCALIZED_TEXT(kSelectAttachmentsFolder, "Select Attachments Folder")
QM_LOCALIZED_TEXT(kSelectedAccount, "Selected account")
QM_LOCALIZED_TEXT(kSelectedFilesWillBeAttachedToTheOperation, "Selected files will be attached to the current operation")
QM_LOCALIZED_TEXT(kSelectFilesToAttach, "Select files to attach")
QM_LOCALIZED_TEXT(kSet, "Set")
QM_LOCALIZED_TEXT(kSHIPPED, "Shipped")
QM_LOCALIZED_TEXT(kShowAll, "Show all")
QM_LOCALIZED_TEXT(kSHOWConfig, "Show Config")
QM_LOCALIZED_TEXT(kShowConnectedRow, "Show connected row")
QM_LOCALIZED_TEXT(kSplit, "Split")
QM_LOCALIZED_TEXT(kSplitAmount, "Split amount")
QM_LOCALIZED_TEXT(kSplitRowIn, "Split selected row in")
QM_LOCALIZED_TEXT(kSTAGED, "Staged")
QM_LOCALIZED_TEXT(kSub, "Subtract")
QM_LOCALIZED_TEXT(kSync, "Sync")
QM_LOCALIZED_TEXT(kSyncCertificateError, "Sync is not available: the certificate of the sync service could not be verified")
QM_LOCALIZED_TEXT(kSynced, "Synced")
QM_LOCALIZED_TEXT(kSyncKeyRefused, "Sync is not available: the sync service refused the API key")
QM_LOCALIZED_TEXT(kSyncNotSecure, "Sync is not available: the address of the sync service is not HTTPS, the API key is not sent to it")
QM_LOCALIZED_TEXT(kSyncTimedOut, "Sync is not available: the sync service did not answer in time")
QM_LOCALIZED_TEXT(kSyncUnreachable, "Sync is not available: the sync service cannot be reached")
QM_LOCALIZED_TEXT(kSystem, "System")
QM_LOCALIZED_TEXT(kTemplateElements, "Elementi del modello")
QM_LOCALIZED_TEXT(kTemplates, "Modelli")
QM_LOCALIZED_TEXT(kThisFolderWillBePopulatedWithAttachmentReceivedFromSync, "This folder will be populated with attachments received on sync")
QM_LOCALIZED_TEXT(kTIMEBASE, "Time base")
QM_LOCALIZED_TEXT(kTopic, "Topic")
QM_LOCALIZED_TEXT(kTotal, "Total")
QM_LOCALIZED_TEXT(kTransId, "Tr. ID")
QM_LOCALIZED_TEXT(kTutorial, "Tutorial")
QM_LOCALIZED_TEXT(kTwoMonth, "Two Months")
QM_LOCALIZED_TEXT(kType, "Type")
QM_LOCALIZED_TEXT(kUndoConvert, "Undo convert")
QM_LOCALIZED_TEXT(kUpdateActionsDate, "Update actions date")
QM_LOCALIZED_TEXT(kVariable, "Variable")
QM_LOCALIZED_TEXT(kVat, "VAT")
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
// Each row holds a text function's name without the "AppLocalization." prefix used as its lookup
// key, an English text, and a pointer to the function itself. Calling the function gives the text
// in a chosen language.
const Entry kEntries[] = {
    {"kAbout", "About", &kAbout},
    {"kAccount", "Account", &kAccount},
    {"kAccountFixedLabel", "Fixed", &kAccountFixedLabel},
    {"kAccountIncomeLabel", "Income", &kAccountIncomeLabel},
    {"kAccountOutcomeLabel", "Outcome", &kAccountOutcomeLabel},
    {"kAccountVariableLabel", "Variable", &kAccountVariableLabel},
    {"kActualLabel", "Actual", &kActualLabel},
    {"kAdd", "Add", &kAdd},
    {"kAll", "All", &kAll},
    {"kAmount", "Amount", &kAmount},
    {"kAnalytics", "Analytics", &kAnalytics},
    {"kAttachmentFolderItemNeedToBeSet", "Attachment folder need to be set", &kAttachmentFolderItemNeedToBeSet},
    {"kAttachmentFolderItemNeedToBeSetExplanation", "Attachment folder need to be set to identify attachments during syncronization", &kAttachmentFolderItemNeedToBeSetExplanation},
    {"kBudgetLabel", "Budget", &kBudgetLabel},
    {"kCancel", "Cancel", &kCancel},
    {"kCANNOTCONVERTACTUAL", "Cannot convert Actual rows", &kCANNOTCONVERTACTUAL},
    {"kCashflow", "Cashflow", &kCashflow},
    {"kCashflowAdjustAccount", "CASH FLOW ADJUST", &kCashflowAdjustAccount},
    {"kClean", "Clean", &kClean},
    {"kCombo", "Combo View", &kCombo},
    {"kCompleted", "Completed", &kCompleted},
    {"kConsider_to", "Consider to", &kConsider_to},
    {"kConvert", "Convert", &kConvert},
    {"kConvertedFrom", "Converted from", &kConvertedFrom},
    {"kCopyActions", "Copy actions", &kCopyActions},
    {"kCSVExport", "CSVExport", &kCSVExport},
    {"kD", "D", &kD},
    {"kDATAENTRY", "Data entry", &kDATAENTRY},
    {"kDataFileTooLarge", "The file is too large to open: a data file may have at most %1 MiB.", &kDataFileTooLarge},
    {"kDate", "Date", &kDate},
    {"kDAY", "Day", &kDAY},
    {"kDayHasToBeAValueCompatibleWithSelectedMonth", "Day has to be a value compatible with Month", &kDayHasToBeAValueCompatibleWithSelectedMonth},
    {"kDELETE", "Delete", &kDELETE},
    {"KDELETEEXPLANATION", "If you click \"Delete\" selected row(s) will be deleted permanently", &KDELETEEXPLANATION},
    {"KDELETEFILEEXPLANATION", "If you click \"Delete\" selected files(s) will be no more connected to selected operation permanently (file still exists on disk)", &KDELETEFILEEXPLANATION},
    {"kDELETEFILEMESSAGE", "Do you want to delete selected file(s) ?", &kDELETEFILEMESSAGE},
    {"kDELETEMESSAGE", "Do you want to delete selected row(s) ?", &kDELETEMESSAGE},
    {"kDescription", "Description", &kDescription},
    {"kDIRECTION", "Direction", &kDIRECTION},
    {"kDue", "Due", &kDue},
    {"kDueOn", "Due on", &kDueOn},
    {"kDuplicate", "Duplicate", &kDuplicate},
    {"kExamples", "Examples", &kExamples},
    {"kEXPIRED", "Expired", &kEXPIRED},
    {"kFatherRowNoMorePresent", "Father row no more present, undo conversion is not possible", &kFatherRowNoMorePresent},
    {"kFileChangedByAnotherProgram", "The file was changed by another program after it was opened or last saved.", &kFileChangedByAnotherProgram},
    {"kFileChangedByAnotherProgramExplanation", "Overwrite it with the data shown here, save the data under another name, or cancel.", &kFileChangedByAnotherProgramExplanation},
    {"kFileDoesNotExist", "File does not exist", &kFileDoesNotExist},
    {"kFileNew", "New", &kFileNew},
    {"kFileOpen", "Open", &kFileOpen},
    {"kFileOpenInAnotherCopy", "The file is already open in another copy of Quillmont.", &kFileOpenInAnotherCopy},
    {"kFileOpenInAnotherCopyExplanation", "If both copies save it, the changes of one of them are lost.", &kFileOpenInAnotherCopyExplanation},
    {"kFixed", "Fixed", &kFixed},
    {"kFORECAST_TO", "Forecast to", &kFORECAST_TO},
    {"kFuture", "Future", &kFuture},
    {"kHalfYearly", "Six Months", &kHalfYearly},
    {"kHelp", "Help", &kHelp},
    {"kIncome", "Income", &kIncome},
    {"kIncrement", "Increment by", &kIncrement},
    {"kM", "M", &kM},
    {"kMONTH", "Month", &kMONTH},
    {"kMonthHasToBeAValueBetweenOneAndTwelve", "Month has to be a value between 1 and 12", &kMonthHasToBeAValueBetweenOneAndTwelve},
    {"kMultiUpdate", "Multi update", &kMultiUpdate},
    {"kNextActions", "Next actions", &kNextActions},
    {"kNo", "No", &kNo},
    {"kNone", "None", &kNone},
    {"kNotARegularFile", "This is not a regular file.", &kNotARegularFile},
    {"kNotesForRow", "Notes for row", &kNotesForRow},
    {"kOpen", "Open", &kOpen},
    {"kOpenAnyway", "Open Anyway", &kOpenAnyway},
    {"kOperation", "Operation", &kOperation},
    {"kOperations", "Operations", &kOperations},
    {"kOrderLabel", "Orders", &kOrderLabel},
    {"kOutcome", "Outcome", &kOutcome},
    {"kOverwrite", "Overwrite", &kOverwrite},
    {"kOwner", "Owner", &kOwner},
    {"kPast", "Past", &kPast},
    {"kPAYED", "Payed", &kPAYED},
    {"kPERSISTENCEDIRTYEXPLANATION", "If you continue by clicking \"OK\" all modifications will be lost !", &kPERSISTENCEDIRTYEXPLANATION},
    {"kPERSISTENCEDIRTYMESSAGE", "Warning: data are not saved", &kPERSISTENCEDIRTYMESSAGE},
    {"kPivot", "Balance", &kPivot},
    {"kProspectLabel", "Prospects", &kProspectLabel},
    {"kQuarter", "Three Months", &kQuarter},
    {"kREACHED", "Reached", &kREACHED},
    {"kReCenterWindows", "Re-center all", &kReCenterWindows},
    {"kRecentFiles", "Recent files", &kRecentFiles},
    {"kReference", "Reference", &kReference},
    {"kRowRenumberAndResend", "Row re-number and re-send", &kRowRenumberAndResend},
    {"kRowRenunber", "RowRenumber", &kRowRenunber},
    {"kRows", "Rows", &kRows},
    {"kSave", "Save", &kSave},
    {"kSaveAs", "Save As", &kSaveAs},
    {"kSEARCH", "Search", &kSEARCH},
    {"kSelect", "Select", &kSelect},
    {"kSelectAFolderForAttachments", "Select a folder for attachments", &kSelectAFolderForAttachments},
    {"kSelectAttachmentsFolder", "Select Attachments Folder", &kSelectAttachmentsFolder},
    {"kSelectedAccount", "Selected account", &kSelectedAccount},
    {"kSelectedFilesWillBeAttachedToTheOperation", "Selected files will be attached to the current operation", &kSelectedFilesWillBeAttachedToTheOperation},
    {"kSelectFilesToAttach", "Select files to attach", &kSelectFilesToAttach},
    {"kSet", "Set", &kSet},
    {"kSHIPPED", "Shipped", &kSHIPPED},
    {"kShowAll", "Show all", &kShowAll},
    {"kSHOWConfig", "Show Config", &kSHOWConfig},
    {"kShowConnectedRow", "Show connected row", &kShowConnectedRow},
    {"kSplit", "Split", &kSplit},
    {"kSplitAmount", "Split amount", &kSplitAmount},
    {"kSplitRowIn", "Split selected row in", &kSplitRowIn},
    {"kSTAGED", "Staged", &kSTAGED},
    {"kSub", "Subtract", &kSub},
    {"kSync", "Sync", &kSync},
    {"kSyncCertificateError", "Sync is not available: the certificate of the sync service could not be verified", &kSyncCertificateError},
    {"kSynced", "Synced", &kSynced},
    {"kSyncKeyRefused", "Sync is not available: the sync service refused the API key", &kSyncKeyRefused},
    {"kSyncNotSecure", "Sync is not available: the address of the sync service is not HTTPS, the API key is not sent to it", &kSyncNotSecure},
    {"kSyncTimedOut", "Sync is not available: the sync service did not answer in time", &kSyncTimedOut},
    {"kSyncUnreachable", "Sync is not available: the sync service cannot be reached", &kSyncUnreachable},
    {"kSystem", "System", &kSystem},
    {"kTemplateElements", "Elementi del modello", &kTemplateElements},
    {"kTemplates", "Modelli", &kTemplates},
    {"kThisFolderWillBePopulatedWithAttachmentReceivedFromSync", "This folder will be populated with attachments received on sync", &kThisFolderWillBePopulatedWithAttachmentReceivedFromSync},
    {"kTIMEBASE", "Time base", &kTIMEBASE},
    {"kTopic", "Topic", &kTopic},
    {"kTotal", "Total", &kTotal},
    {"kTransId", "Tr. ID", &kTransId},
    {"kTutorial", "Tutorial", &kTutorial},
    {"kTwoMonth", "Two Months", &kTwoMonth},
    {"kType", "Type", &kType},
    {"kUndoConvert", "Undo convert", &kUndoConvert},
    {"kUpdateActionsDate", "Update actions date", &kUpdateActionsDate},
    {"kVariable", "Variable", &kVariable},
    {"kVat", "VAT", &kVat},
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

std::span<const Entry> Entries()
{
    // The span covers a static array, so it stays valid for the whole run. Its order is the order
    // of the rows above.
    return kEntries;
}

} // namespace AppLocalization
