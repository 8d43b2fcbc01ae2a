// The program's vocabulary: one function per user-visible text. Each text is
// looked up under "AppLocalization." followed by its function's name, letter
// for letter (kAbout -> "AppLocalization.kAbout"), in the translations
// installed on the application; without a translation the function returns
// its English default unchanged.
//
// Every caller passes the empty language, which means "the language of the
// installed translations" (chosen once at start-up by InstallTranslations).
// A non-empty language ("it", "it_IT", "it-IT") reads that language's
// translation file directly.
//
// A text is fixed when its caller asks for it: take it when the caption,
// heading or message is built, never cache it in a static.
#pragma once

#include <QString>

#include <span>

// A forward declaration is enough here because UseTranslator only receives a pointer. A file that
// creates or sets up a QTranslator to hand over must include <QTranslator> itself.
class QTranslator;

namespace AppLocalization {

// ---------------------------------------------------------------- lookup

// The text stored under key for language, or englishDefault unchanged when
// there is none. key and englishDefault are UTF-8.
QString Lookup(const char* key, const char* englishDefault, const QString& language = QString());
// Overload for a key and a default already held as QString, such as ones rebuilt at run time from
// an Entry ("AppLocalization." + entry.name). When no text is stored under the key, the default
// comes back unchanged, as with the UTF-8 overload.
QString Lookup(const QString& key, const QString& englishDefault, const QString& language = QString());

// Loads the translation file of language (empty = the system's UI languages
// in order of preference) from the program's resources and installs it on the
// application, replacing the one installed before. English, or a language
// without a translation file, installs nothing and the English defaults
// apply. Returns the language of the installed file ("it"), or empty.
// Call once at start-up, after the application object exists and before any
// window is built: texts taken earlier keep the language of their time.
QString InstallTranslations(const QString& language = QString());

// Installs translator on the application in place of the one installed
// before; takes ownership. nullptr removes the installed one. Used by
// InstallTranslations and by tests that bring their own string tables.
void UseTranslator(QTranslator* translator);

// Installs Qt's own translations (standard buttons, file dialogs) of a
// language code from Qt's translations folder in place of those installed
// before; empty removes them. Returns the code of the file found, or empty.
// InstallTranslations calls it with the language it installed.
QString InstallQtTranslations(const QString& languageCode);

// The resource path of the translation file of a language code, e.g.
// ":/i18n/quillmont_it.qm".
QString TranslationFilePath(const QString& languageCode);

// ---------------------------------------------------------------- the texts

// Every text of the vocabulary, in the module's order.
struct Entry {
    // The function's identifier copied verbatim, including case and underscores. For example,
    // kConsider_to gives the key "AppLocalization.kConsider_to". A translation stored under any
    // other spelling or casing is not found, and the English default is shown instead.
    const char* name;           // "kAbout"; the key is "AppLocalization." + name
    // Returned unchanged whenever no translation matches, so it is the text an English user sees.
    // It is read as UTF-8 bytes, so any accented or other non-ASCII character in it must be
    // written in UTF-8.
    const char* englishDefault; // UTF-8
    // Points at this entry's function from the list below. Calling entry.text(QString()) therefore
    // yields the same as calling that function with no argument. A function pointer carries no
    // default argument, so callers going through it must always pass the language, using an empty
    // QString for the installed translations.
    QString (*text)(const QString& language);
};
// Lets code visit every text through its name, default and function without naming each function.
// std::span does not own the elements it views, and these elements are const, so callers neither
// free nor modify the entries they get back.
std::span<const Entry> Entries();

// The declarations below run in alphabetical order with case ignored: kCancel comes before
// kCANNOTCONVERTACTUAL, and kDELETE before KDELETEEXPLANATION. Each function's name is its key.
// Renaming a function makes its existing translations stop matching, and its English default shows
// until the translation files carry the new key.
QString kAbout(const QString& language = QString());
QString kAccount(const QString& language = QString());
QString kAccountFixedLabel(const QString& language = QString());
QString kAccountIncomeLabel(const QString& language = QString());
QString kAccountOutcomeLabel(const QString& language = QString());
QString kAccountVariableLabel(const QString& language = QString());
QString kActionChangedMeanwhile(const QString& language = QString());
QString kActions(const QString& language = QString());
QString kActionsOverview(const QString& language = QString());
// Head and Label variants are separate functions with separate keys, such as kActualHead and
// kActualLabel here, or kBudgetHead and kBudgetLabel below. Each variant needs its own
// translation, and translating one leaves the other in English.
QString kActualHead(const QString& language = QString());
QString kActualLabel(const QString& language = QString());
QString kAdd(const QString& language = QString());
QString kAll(const QString& language = QString());
QString kAmount(const QString& language = QString());
QString kAnalytics(const QString& language = QString());
QString kAnalyticsRunFailed(const QString& language = QString());
QString kAndMoreRows(const QString& language = QString());
QString kAttachmentFolderItemNeedToBeSet(const QString& language = QString());
QString kAttachmentFolderItemNeedToBeSetExplanation(const QString& language = QString());
QString kAttachmentOutsideFolder(const QString& language = QString());
QString kBudgetHead(const QString& language = QString());
QString kBudgetLabel(const QString& language = QString());
QString kCancel(const QString& language = QString());
QString kCANNOTCONVERTACTUAL(const QString& language = QString());
QString kCashflow(const QString& language = QString());
QString kCashflowAdjustAccount(const QString& language = QString());
QString kCategorizeBy(const QString& language = QString());
QString kCategory(const QString& language = QString());
QString kClean(const QString& language = QString());
QString kClear(const QString& language = QString());
QString kClose(const QString& language = QString());
QString kCombo(const QString& language = QString());
QString kCompleted(const QString& language = QString());
QString kConfiguration(const QString& language = QString());
// The underscore is part of the name and so part of the key, "AppLocalization.kConsider_to". The
// same holds for kFORECAST_TO further down, whose key is "AppLocalization.kFORECAST_TO".
QString kConsider_to(const QString& language = QString());
QString kConvert(const QString& language = QString());
QString kConvertedFrom(const QString& language = QString());
QString kConvertedOn(const QString& language = QString());
QString kCopyActions(const QString& language = QString());
QString kCopyMenu(const QString& language = QString());
QString kCSVExport(const QString& language = QString());
QString kCutMenu(const QString& language = QString());
QString kD(const QString& language = QString());
QString kDATAENTRY(const QString& language = QString());
QString kDataExportedToFile(const QString& language = QString());
QString kDataFileEntryNotAnArray(const QString& language = QString());
QString kDataFileEntryNotAnObject(const QString& language = QString());
QString kDataFileNotAnObject(const QString& language = QString());
QString kDataFileTooLarge(const QString& language = QString());
QString kDataFileType(const QString& language = QString());
QString kDate(const QString& language = QString());
QString kDateNotReadable(const QString& language = QString());
QString kDAY(const QString& language = QString());
QString kDayHasToBeAValueCompatibleWithSelectedMonth(const QString& language = QString());
QString kDELETE(const QString& language = QString());
// Named with a capital K, unlike most of its neighbours. Its key is therefore
// "AppLocalization.KDELETEEXPLANATION", and KDELETEFILEEXPLANATION on the next line keeps its
// capital K in the same way. A translation entered under a lower-case k does not reach either of
// them.
QString KDELETEEXPLANATION(const QString& language = QString());
QString KDELETEFILEEXPLANATION(const QString& language = QString());
QString kDELETEFILEMESSAGE(const QString& language = QString());
QString kDeleteMenu(const QString& language = QString());
QString kDELETEMESSAGE(const QString& language = QString());
QString kDescription(const QString& language = QString());
QString kDetails(const QString& language = QString());
QString kDIRECTION(const QString& language = QString());
QString kDue(const QString& language = QString());
QString kDueDateOn(const QString& language = QString());
QString kDueOn(const QString& language = QString());
QString kDuplicate(const QString& language = QString());
QString kDuplicateTakesTheModifications(const QString& language = QString());
QString kEditedActionFilteredHere(const QString& language = QString());
QString kEditedActionGone(const QString& language = QString());
QString kEditedActionRowFilteredHere(const QString& language = QString());
QString kEditedActionRowGone(const QString& language = QString());
QString kEditedRowFilteredHere(const QString& language = QString());
QString kEditedRowGone(const QString& language = QString());
QString kEditMenu(const QString& language = QString());
QString kErrorAccessingLogFile(const QString& language = QString());
QString kErrorAccessingPersistenceFile(const QString& language = QString());
QString kErrorAccessingSettingsFile(const QString& language = QString());
QString kErrorWritingExportFile(const QString& language = QString());
QString kErrorWritingPersistenceFile(const QString& language = QString());
QString kErrorWritingSettingsFile(const QString& language = QString());
QString kExamples(const QString& language = QString());
QString kEXPIRED(const QString& language = QString());
// kFalse and kTrue, further down, are independent keys. A translation file that provides one and
// not the other leaves the missing one in English while its partner appears translated.
QString kFalse(const QString& language = QString());
QString kFatherRowNoMorePresent(const QString& language = QString());
QString kFieldHoldsAtMost(const QString& language = QString());
QString kFileChangedByAnotherProgram(const QString& language = QString());
QString kFileChangedByAnotherProgramExplanation(const QString& language = QString());
QString kFileCouldNotBeWritten(const QString& language = QString());
QString kFileDoesNotExist(const QString& language = QString());
QString kFileExistsReplace(const QString& language = QString());
QString kFileExistsReplaceExplanation(const QString& language = QString());
QString kFileIsTheOpenDataFile(const QString& language = QString());
QString kFileIsTheProgramsOwn(const QString& language = QString());
QString kFileMenu(const QString& language = QString());
QString kFileNameIsAFolder(const QString& language = QString());
QString kFileNameMissing(const QString& language = QString());
QString kFileNew(const QString& language = QString());
QString kFileOpen(const QString& language = QString());
QString kFileOpenInAnotherCopy(const QString& language = QString());
QString kFileOpenInAnotherCopyExplanation(const QString& language = QString());
QString kFixed(const QString& language = QString());
QString kFixedAccounts(const QString& language = QString());
QString kFlow(const QString& language = QString());
QString kFORECAST_TO(const QString& language = QString());
QString kFrom(const QString& language = QString());
QString kFuture(const QString& language = QString());
QString kHalfYearly(const QString& language = QString());
QString kHelp(const QString& language = QString());
QString kHelpMenu(const QString& language = QString());
QString kIn(const QString& language = QString());
QString kIncome(const QString& language = QString());
QString kIncrement(const QString& language = QString());
QString kInOf(const QString& language = QString());
// Like every function here, it takes only the language and returns fixed text. Any position, value
// or file name shown beside it has to be joined to the returned string by the caller. The same
// holds for kKeyRepeatedAt, kNestedTooDeeplyAt, kNumberOutOfRangeAt and kTextNotUtf8At.
QString kJsonSyntaxErrorAt(const QString& language = QString());
QString kKeyRepeatedAt(const QString& language = QString());
QString kLogLinesNotWritten(const QString& language = QString());
QString kM(const QString& language = QString());
QString kMONTH(const QString& language = QString());
QString kMonthHasToBeAValueBetweenOneAndTwelve(const QString& language = QString());
// kMultipleUpdate and kMultiUpdate on the next line are two names and therefore two keys. Each is
// translated on its own, and a translation provided for one does not serve the other.
QString kMultipleUpdate(const QString& language = QString());
QString kMultiUpdate(const QString& language = QString());
QString kNestedTooDeeplyAt(const QString& language = QString());
QString kNextActions(const QString& language = QString());
QString kNo(const QString& language = QString());
QString kNoDataFileIsOpen(const QString& language = QString());
QString kNone(const QString& language = QString());
QString kNotANumber(const QString& language = QString());
QString kNotARegularFile(const QString& language = QString());
QString kNotesForRow(const QString& language = QString());
QString kNumberOutOfRangeAt(const QString& language = QString());
QString kOpen(const QString& language = QString());
QString kOpenAnyway(const QString& language = QString());
QString kOperation(const QString& language = QString());
QString kOperations(const QString& language = QString());
QString kOrderHead(const QString& language = QString());
QString kOrderLabel(const QString& language = QString());
QString kOut(const QString& language = QString());
QString kOutcome(const QString& language = QString());
QString kOutOf(const QString& language = QString());
QString kOverwrite(const QString& language = QString());
QString kOwner(const QString& language = QString());
QString kPast(const QString& language = QString());
QString kPasteMenu(const QString& language = QString());
QString kPAYED(const QString& language = QString());
QString kPeriod(const QString& language = QString());
QString kPERSISTENCEDIRTYEXPLANATION(const QString& language = QString());
QString kPERSISTENCEDIRTYMESSAGE(const QString& language = QString());
QString kPivot(const QString& language = QString());
QString kPrev(const QString& language = QString());
QString kProspectHead(const QString& language = QString());
QString kProspectLabel(const QString& language = QString());
QString kQuarter(const QString& language = QString());
QString kQuitMenu(const QString& language = QString());
QString kREACHED(const QString& language = QString());
QString kReCenterWindows(const QString& language = QString());
QString kRecentFiles(const QString& language = QString());
QString kRecentSearches(const QString& language = QString());
QString kReference(const QString& language = QString());
QString kReferenceDate(const QString& language = QString());
QString kReplace(const QString& language = QString());
QString kRowRenumberAndResend(const QString& language = QString());
// The name is used as it stands, so its key is "AppLocalization.kRowRenunber", letter for letter.
// A translation file must spell the key exactly that way for this text to change from its English
// default.
QString kRowRenunber(const QString& language = QString());
QString kRows(const QString& language = QString());
QString kSame(const QString& language = QString());
QString kSave(const QString& language = QString());
QString kSaveAs(const QString& language = QString());
QString kSEARCH(const QString& language = QString());
QString kSelect(const QString& language = QString());
QString kSelectADataFile(const QString& language = QString());
QString kSelectAFolderForAttachments(const QString& language = QString());
QString kSelectAJsonFile(const QString& language = QString());
QString kSelectAllMenu(const QString& language = QString());
QString kSelectAttachmentsFolder(const QString& language = QString());
QString kSelectedAccount(const QString& language = QString());
QString kSelectedFilesWillBeAttachedToTheOperation(const QString& language = QString());
QString kSelectedRowsGone(const QString& language = QString());
QString kSelectFilesToAttach(const QString& language = QString());
QString kSet(const QString& language = QString());
QString kSettingsFileKeptAs(const QString& language = QString());
QString kSettingsFileNotMoved(const QString& language = QString());
QString kSHIPPED(const QString& language = QString());
QString kShowAll(const QString& language = QString());
// Mixed case is kept as written, giving the key "AppLocalization.kSHOWConfig". kShowAll and
// kShowConnectedRow beside it are spelled with different casing and are looked up under their own
// keys. No case folding joins any of them.
QString kSHOWConfig(const QString& language = QString());
QString kShowConnectedRow(const QString& language = QString());
QString kSmartquery(const QString& language = QString());
QString kSplit(const QString& language = QString());
QString kSplitAmount(const QString& language = QString());
QString kSplitCountOutOfRange(const QString& language = QString());
QString kSplitRowIn(const QString& language = QString());
QString kSTAGED(const QString& language = QString());
QString kSub(const QString& language = QString());
QString kSubCategorizeBy(const QString& language = QString());
QString kSubCategory(const QString& language = QString());
QString kSync(const QString& language = QString());
// The sync messages from here to kSyncUnreachable are separate texts, each fetched by its own
// call. A caller that shows a message together with a hint, such as kSyncKeyRefused with
// kSyncKeyRefusedHint, makes two calls and combines the results itself.
QString kSyncCertificateError(const QString& language = QString());
QString kSynced(const QString& language = QString());
QString kSyncKeyRefused(const QString& language = QString());
QString kSyncKeyRefusedHint(const QString& language = QString());
QString kSyncLog(const QString& language = QString());
QString kSyncNotSecure(const QString& language = QString());
QString kSyncNotSet(const QString& language = QString());
QString kSyncTimedOut(const QString& language = QString());
QString kSyncUnreachable(const QString& language = QString());
QString kSystem(const QString& language = QString());
QString kTemplateElements(const QString& language = QString());
QString kTemplateNotAppliedRowConvertedElsewhere(const QString& language = QString());
QString kTemplateNotAppliedRowDeletedElsewhere(const QString& language = QString());
QString kTemplateNotAppliedRowGone(const QString& language = QString());
QString kTemplates(const QString& language = QString());
QString kTextNotUtf8At(const QString& language = QString());
QString kThisFolderWillBePopulatedWithAttachmentReceivedFromSync(const QString& language = QString());
QString kTIMEBASE(const QString& language = QString());
QString kTo(const QString& language = QString());
QString kTopic(const QString& language = QString());
QString kTotal(const QString& language = QString());
QString kTotals(const QString& language = QString());
QString kTransId(const QString& language = QString());
QString kTrue(const QString& language = QString());
QString kTutorial(const QString& language = QString());
QString kTwoMonth(const QString& language = QString());
QString kType(const QString& language = QString());
QString kTypedOverChange(const QString& language = QString());
QString kTypedTextNotWritten(const QString& language = QString());
QString kUndoConvert(const QString& language = QString());
QString kUndoMenu(const QString& language = QString());
QString kUntitled(const QString& language = QString());
QString kUpdateActionsDate(const QString& language = QString());
QString kUse(const QString& language = QString());
QString kVariable(const QString& language = QString());
QString kVat(const QString& language = QString());
// kFieldHoldsAtMost and kWholeNumberBetween return only the fixed part of their message. Limits
// such as a maximum length or a range are not parameters of these functions, so the caller places
// the numbers next to the returned text.
QString kWholeNumberBetween(const QString& language = QString());
QString kWindows(const QString& language = QString());
QString kWithVat(const QString& language = QString());
QString kWON(const QString& language = QString());
// kY, kYEAR and kYMD are separate keys as well, and each resolves to its own translation or
// English default.
QString kY(const QString& language = QString());
QString kYEAR(const QString& language = QString());
QString kYearHasToBeAPositiveNumber(const QString& language = QString());
QString kYes(const QString& language = QString());
QString kYMD(const QString& language = QString());
QString kYOUMUSTSELECTATATLEASTONEROW(const QString& language = QString());
// Last in the alphabetical order. A new text whose name sorts after it, with case ignored, is
// declared below it. A new text also needs an Entry so that Entries() still holds every text of
// the vocabulary, and so that code walking the list finds the new key.
QString kYOUMUSTSELECTONEROW(const QString& language = QString());

} // namespace AppLocalization
