<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="it_IT" sourcelanguage="en">
<context>
    <name>AppLocalization</name>
    <message>
        <source>AppLocalization.kAbout</source>
        <extracomment>About</extracomment>
        <translation>Informazioni</translation>
    </message>
    <message>
        <source>AppLocalization.kAccount</source>
        <extracomment>Account</extracomment>
        <translation>Conto</translation>
    </message>
    <message>
        <source>AppLocalization.kAccountFixedLabel</source>
        <extracomment>Fixed</extracomment>
        <translation>Fisso</translation>
    </message>
    <message>
        <source>AppLocalization.kAccountIncomeLabel</source>
        <extracomment>Income</extracomment>
        <translation>Entrata</translation>
    </message>
    <message>
        <source>AppLocalization.kAccountOutcomeLabel</source>
        <extracomment>Outcome</extracomment>
        <translation>Uscita</translation>
    </message>
    <message>
        <source>AppLocalization.kAccountVariableLabel</source>
        <extracomment>Variable</extracomment>
        <translation>Variabile</translation>
    </message>
    <message>
        <source>AppLocalization.kActionChangedMeanwhile</source>
        <extracomment>The action was changed or removed meanwhile: &quot;%1&quot; was not stored.</extracomment>
        <translation>L'azione è stata modificata o eliminata nel frattempo: &quot;%1&quot; non è stato salvato.</translation>
    </message>
    <message>
        <source>AppLocalization.kActions</source>
        <extracomment>Actions</extracomment>
        <translation>Azioni</translation>
    </message>
    <message>
        <source>AppLocalization.kActionsOverview</source>
        <extracomment>Actions overview</extracomment>
        <translation>Panoramica azioni</translation>
    </message>
    <message>
        <source>AppLocalization.kActualHead</source>
        <extracomment>Actual</extracomment>
        <translation>Consuntivo</translation>
    </message>
    <message>
        <source>AppLocalization.kActualLabel</source>
        <extracomment>Actual</extracomment>
        <translation>Consuntivo</translation>
    </message>
    <message>
        <source>AppLocalization.kAdd</source>
        <extracomment>Add</extracomment>
        <translation>Aggiungi</translation>
    </message>
    <message>
        <source>AppLocalization.kAll</source>
        <extracomment>All</extracomment>
        <translation>Tutti</translation>
    </message>
    <message>
        <source>AppLocalization.kAmount</source>
        <extracomment>Amount</extracomment>
        <translation>Importo</translation>
    </message>
    <message>
        <source>AppLocalization.kAnalytics</source>
        <extracomment>Analytics</extracomment>
        <translation>Analisi</translation>
    </message>
    <message>
        <source>AppLocalization.kAnalyticsRunFailed</source>
        <extracomment>The analysis stopped: row %1 of %2 has no readable &quot;%3&quot;. The lists stay empty until a run succeeds.</extracomment>
        <translation>L'analisi si è interrotta: la riga %1 di %2 non ha un valore leggibile in &quot;%3&quot;. Gli elenchi restano vuoti fino a un'analisi riuscita.</translation>
    </message>
    <message>
        <source>AppLocalization.kAndMoreRows</source>
        <extracomment>... and %1 more</extracomment>
        <translation>... e altre %1</translation>
    </message>
    <message>
        <source>AppLocalization.kAttachmentFolderItemNeedToBeSet</source>
        <extracomment>Attachment folder need to be set</extracomment>
        <translation>La cartella degli allegati deve essere impostata</translation>
    </message>
    <message>
        <source>AppLocalization.kAttachmentFolderItemNeedToBeSetExplanation</source>
        <extracomment>Attachment folder need to be set to identify attachments during syncronization</extracomment>
        <translation>La cartella degli allegati deve essere impostata per riconoscere gli allegati durante la sincronizzazione</translation>
    </message>
    <message>
        <source>AppLocalization.kAttachmentOutsideFolder</source>
        <extracomment>The attachment lies outside the attachments folder and was not opened: %1</extracomment>
        <translation>L'allegato si trova fuori dalla cartella degli allegati e non è stato aperto: %1</translation>
    </message>
    <message>
        <source>AppLocalization.kBudgetHead</source>
        <extracomment>Budget</extracomment>
        <translation>Budget</translation>
    </message>
    <message>
        <source>AppLocalization.kBudgetLabel</source>
        <extracomment>Budget</extracomment>
        <translation>Budget</translation>
    </message>
    <message>
        <source>AppLocalization.kCancel</source>
        <extracomment>Cancel</extracomment>
        <translation>Annulla</translation>
    </message>
    <message>
        <source>AppLocalization.kCANNOTCONVERTACTUAL</source>
        <extracomment>Cannot convert Actual rows</extracomment>
        <translation>Impossibile convertire le righe a consuntivo</translation>
    </message>
    <message>
        <source>AppLocalization.kCashflow</source>
        <extracomment>Cashflow</extracomment>
        <translation>Flusso di cassa</translation>
    </message>
    <message>
        <source>AppLocalization.kCashflowAdjustAccount</source>
        <extracomment>CASH FLOW ADJUST</extracomment>
        <translation>RETTIFICA FLUSSO DI CASSA</translation>
    </message>
    <message>
        <source>AppLocalization.kCategorizeBy</source>
        <extracomment>Categorize by</extracomment>
        <translation>Raggruppa per</translation>
    </message>
    <message>
        <source>AppLocalization.kCategory</source>
        <extracomment>Category</extracomment>
        <translation>Categoria</translation>
    </message>
    <message>
        <source>AppLocalization.kClean</source>
        <extracomment>Clean</extracomment>
        <translation>Pulisci</translation>
    </message>
    <message>
        <source>AppLocalization.kClear</source>
        <extracomment>Clear</extracomment>
        <translation>Cancella</translation>
    </message>
    <message>
        <source>AppLocalization.kClose</source>
        <extracomment>Close</extracomment>
        <translation>Chiudi</translation>
    </message>
    <message>
        <source>AppLocalization.kCombo</source>
        <extracomment>Combo View</extracomment>
        <translation>Vista combinata</translation>
    </message>
    <message>
        <source>AppLocalization.kCompleted</source>
        <extracomment>Completed</extracomment>
        <translation>Completata</translation>
    </message>
    <message>
        <source>AppLocalization.kConfiguration</source>
        <extracomment>Configuration</extracomment>
        <translation>Configurazione</translation>
    </message>
    <message>
        <source>AppLocalization.kConsider_to</source>
        <extracomment>Consider to</extracomment>
        <translation>Considera fino a</translation>
    </message>
    <message>
        <source>AppLocalization.kConvert</source>
        <extracomment>Convert</extracomment>
        <translation>Converti</translation>
    </message>
    <message>
        <source>AppLocalization.kConvertedFrom</source>
        <extracomment>Converted from</extracomment>
        <translation>Convertito da</translation>
    </message>
    <message>
        <source>AppLocalization.kConvertedOn</source>
        <extracomment>Converted on</extracomment>
        <translation>Convertito il</translation>
    </message>
    <message>
        <source>AppLocalization.kCopyActions</source>
        <extracomment>Copy actions</extracomment>
        <translation>Copia azioni</translation>
    </message>
    <message>
        <source>AppLocalization.kCopyMenu</source>
        <extracomment>&amp;Copy</extracomment>
        <translation>&amp;Copia</translation>
    </message>
    <message>
        <source>AppLocalization.kCSVExport</source>
        <extracomment>CSVExport</extracomment>
        <translation>Esporta CSV</translation>
    </message>
    <message>
        <source>AppLocalization.kCutMenu</source>
        <extracomment>Cu&amp;t</extracomment>
        <translation>&amp;Taglia</translation>
    </message>
    <message>
        <source>AppLocalization.kD</source>
        <extracomment>D</extracomment>
        <translation>G</translation>
    </message>
    <message>
        <source>AppLocalization.kDATAENTRY</source>
        <extracomment>Data entry</extracomment>
        <translation>Inserimento dati</translation>
    </message>
    <message>
        <source>AppLocalization.kDataExportedToFile</source>
        <extracomment>Data exported to file: %1</extracomment>
        <translation>Dati esportati nel file: %1</translation>
    </message>
    <message>
        <source>AppLocalization.kDataFileEntryNotAnArray</source>
        <extracomment>The entry &quot;%1&quot; is not a JSON array.</extracomment>
        <translation>La voce &quot;%1&quot; non è un array JSON.</translation>
    </message>
    <message>
        <source>AppLocalization.kDataFileEntryNotAnObject</source>
        <extracomment>The entry &quot;%1&quot; is not a JSON object.</extracomment>
        <translation>La voce &quot;%1&quot; non è un oggetto JSON.</translation>
    </message>
    <message>
        <source>AppLocalization.kDataFileNotAnObject</source>
        <extracomment>The file does not hold a JSON object.</extracomment>
        <translation>Il file non contiene un oggetto JSON.</translation>
    </message>
    <message>
        <source>AppLocalization.kDataFileTooLarge</source>
        <extracomment>The file is too large to open: a data file may have at most %1 MiB.</extracomment>
        <translation>Il file è troppo grande per essere aperto: un file di dati può avere al massimo %1 MiB.</translation>
    </message>
    <message>
        <source>AppLocalization.kDataFileType</source>
        <extracomment>Quillmont data file</extracomment>
        <translation>File di dati Quillmont</translation>
    </message>
    <message>
        <source>AppLocalization.kDate</source>
        <extracomment>Date</extracomment>
        <translation>Data</translation>
    </message>
    <message>
        <source>AppLocalization.kDateNotReadable</source>
        <extracomment>&quot;%1&quot; is not a valid date (expected e.g. %2).</extracomment>
        <translation>&quot;%1&quot; non è una data valida (ad esempio %2).</translation>
    </message>
    <message>
        <source>AppLocalization.kDAY</source>
        <extracomment>Day</extracomment>
        <translation>Giorno</translation>
    </message>
    <message>
        <source>AppLocalization.kDayHasToBeAValueCompatibleWithSelectedMonth</source>
        <extracomment>Day has to be a value compatible with Month</extracomment>
        <translation>Il giorno deve essere un valore compatibile con il mese</translation>
    </message>
    <message>
        <source>AppLocalization.kDELETE</source>
        <extracomment>Delete</extracomment>
        <translation>Elimina</translation>
    </message>
    <message>
        <source>AppLocalization.KDELETEEXPLANATION</source>
        <extracomment>If you click &quot;Delete&quot; selected row(s) will be deleted permanently</extracomment>
        <translation>Se fai clic su &quot;Elimina&quot; le righe selezionate saranno eliminate definitivamente</translation>
    </message>
    <message>
        <source>AppLocalization.KDELETEFILEEXPLANATION</source>
        <extracomment>If you click &quot;Delete&quot; selected files(s) will be no more connected to selected operation permanently (file still exists on disk)</extracomment>
        <translation>Se fai clic su &quot;Elimina&quot; i file selezionati non saranno più collegati all'operazione selezionata (il file resta sul disco)</translation>
    </message>
    <message>
        <source>AppLocalization.kDELETEFILEMESSAGE</source>
        <extracomment>Do you want to delete selected file(s) ?</extracomment>
        <translation>Vuoi eliminare i file selezionati ?</translation>
    </message>
    <message>
        <source>AppLocalization.kDeleteMenu</source>
        <extracomment>&amp;Delete</extracomment>
        <translation>&amp;Elimina</translation>
    </message>
    <message>
        <source>AppLocalization.kDELETEMESSAGE</source>
        <extracomment>Do you want to delete selected row(s) ?</extracomment>
        <translation>Vuoi eliminare le righe selezionate ?</translation>
    </message>
    <message>
        <source>AppLocalization.kDescription</source>
        <extracomment>Description</extracomment>
        <translation>Descrizione</translation>
    </message>
    <message>
        <source>AppLocalization.kDetails</source>
        <extracomment>Details</extracomment>
        <translation>Dettagli</translation>
    </message>
    <message>
        <source>AppLocalization.kDIRECTION</source>
        <extracomment>Direction</extracomment>
        <translation>Direzione</translation>
    </message>
    <message>
        <source>AppLocalization.kDue</source>
        <extracomment>Due</extracomment>
        <translation>Scadenza</translation>
    </message>
    <message>
        <source>AppLocalization.kDueDateOn</source>
        <extracomment>Due date</extracomment>
        <translation>Scadenza</translation>
    </message>
    <message>
        <source>AppLocalization.kDueOn</source>
        <extracomment>Due on</extracomment>
        <translation>Scade il</translation>
    </message>
    <message>
        <source>AppLocalization.kDuplicate</source>
        <extracomment>Duplicate</extracomment>
        <translation>Duplica</translation>
    </message>
    <message>
        <source>AppLocalization.kDuplicateTakesTheModifications</source>
        <extracomment>If you continue by clicking &quot;OK&quot; the copy will hold all modifications; &quot;%1&quot; keeps the content it was last saved with.</extracomment>
        <translation>Se continui facendo clic su &quot;OK&quot; la copia conterrà tutte le modifiche; &quot;%1&quot; mantiene il contenuto con cui è stato salvato l'ultima volta.</translation>
    </message>
    <message>
        <source>AppLocalization.kEditedActionFilteredHere</source>
        <extracomment>The action being edited is no longer in the list: it does not pass the filters chosen on this computer.</extracomment>
        <translation>L'azione in modifica non è più nell'elenco: non soddisfa i filtri scelti su questo computer.</translation>
    </message>
    <message>
        <source>AppLocalization.kEditedActionGone</source>
        <extracomment>The action being edited is no longer in the list: it was changed or removed on another device.</extracomment>
        <translation>L'azione in modifica non è più nell'elenco: è stata cambiata o rimossa su un altro dispositivo.</translation>
    </message>
    <message>
        <source>AppLocalization.kEditedActionRowFilteredHere</source>
        <extracomment>The row whose action was being edited is no longer in the list: it does not pass the filters chosen on this computer.</extracomment>
        <translation>La riga dell'azione in modifica non è più nell'elenco: non soddisfa i filtri scelti su questo computer.</translation>
    </message>
    <message>
        <source>AppLocalization.kEditedActionRowGone</source>
        <extracomment>The row whose action was being edited is no longer in the list: it was changed or deleted on another device.</extracomment>
        <translation>La riga dell'azione in modifica non è più nell'elenco: è stata cambiata o eliminata su un altro dispositivo.</translation>
    </message>
    <message>
        <source>AppLocalization.kEditedRowFilteredHere</source>
        <extracomment>The row being edited is no longer in the list: it does not pass the filters chosen on this computer.</extracomment>
        <translation>La riga in modifica non è più nell'elenco: non soddisfa i filtri scelti su questo computer.</translation>
    </message>
    <message>
        <source>AppLocalization.kEditedRowGone</source>
        <extracomment>The row being edited is no longer in the list: it was changed or deleted on another device.</extracomment>
        <translation>La riga in modifica non è più nell'elenco: è stata cambiata o eliminata su un altro dispositivo.</translation>
    </message>
    <message>
        <source>AppLocalization.kEditMenu</source>
        <extracomment>&amp;Edit</extracomment>
        <translation>&amp;Modifica</translation>
    </message>
    <message>
        <source>AppLocalization.kErrorAccessingLogFile</source>
        <extracomment>Error accessing L file:</extracomment>
        <translation>Errore di accesso al file di registro:</translation>
    </message>
    <message>
        <source>AppLocalization.kErrorAccessingPersistenceFile</source>
        <extracomment>Error accessing PERSISTENCE file:</extracomment>
        <translation>Errore di accesso al file dei dati:</translation>
    </message>
    <message>
        <source>AppLocalization.kErrorAccessingSettingsFile</source>
        <extracomment>Error accessing Settings file:</extracomment>
        <translation>Errore di accesso al file delle impostazioni:</translation>
    </message>
    <message>
        <source>AppLocalization.kErrorWritingExportFile</source>
        <extracomment>Error writing EXPORT file.</extracomment>
        <translation>Errore durante la scrittura del file esportato.</translation>
    </message>
    <message>
        <source>AppLocalization.kErrorWritingPersistenceFile</source>
        <extracomment>Error writing PERSISTENCE file.</extracomment>
        <translation>Errore durante la scrittura del file dei dati.</translation>
    </message>
    <message>
        <source>AppLocalization.kErrorWritingSettingsFile</source>
        <extracomment>Error writing Settings file:</extracomment>
        <translation>Errore durante la scrittura del file delle impostazioni:</translation>
    </message>
    <message>
        <source>AppLocalization.kExamples</source>
        <extracomment>Examples</extracomment>
        <translation>Esempi</translation>
    </message>
    <message>
        <source>AppLocalization.kEXPIRED</source>
        <extracomment>Expired</extracomment>
        <translation>Scaduto</translation>
    </message>
    <message>
        <source>AppLocalization.kFalse</source>
        <extracomment>False</extracomment>
        <translation>Falso</translation>
    </message>
    <message>
        <source>AppLocalization.kFatherRowNoMorePresent</source>
        <extracomment>Father row no more present, undo conversion is not possible</extracomment>
        <translation>La riga di origine non esiste più, impossibile annullare la conversione</translation>
    </message>
    <message>
        <source>AppLocalization.kFieldHoldsAtMost</source>
        <extracomment>This field holds at most %1 characters: what was typed or pasted beyond them was not taken.</extracomment>
        <translation>Questo campo contiene al massimo %1 caratteri: quanto digitato o incollato oltre non è stato accettato.</translation>
    </message>
    <message>
        <source>AppLocalization.kFileChangedByAnotherProgram</source>
        <extracomment>The file was changed by another program after it was opened or last saved.</extracomment>
        <translation>Il file è stato modificato da un altro programma dopo l'apertura o l'ultimo salvataggio.</translation>
    </message>
    <message>
        <source>AppLocalization.kFileChangedByAnotherProgramExplanation</source>
        <extracomment>Overwrite it with the data shown here, save the data under another name, or cancel.</extracomment>
        <translation>Sovrascriverlo con i dati mostrati qui, salvare i dati con un altro nome, oppure annullare.</translation>
    </message>
    <message>
        <source>AppLocalization.kFileCouldNotBeWritten</source>
        <extracomment>The file could not be written</extracomment>
        <translation>Impossibile scrivere il file</translation>
    </message>
    <message>
        <source>AppLocalization.kFileDoesNotExist</source>
        <extracomment>File does not exist</extracomment>
        <translation>Il file non esiste</translation>
    </message>
    <message>
        <source>AppLocalization.kFileExistsReplace</source>
        <extracomment>A file named &quot;%1&quot; already exists. Do you want to replace it?</extracomment>
        <translation>Un file di nome &quot;%1&quot; esiste già. Sostituirlo?</translation>
    </message>
    <message>
        <source>AppLocalization.kFileExistsReplaceExplanation</source>
        <extracomment>It is in the folder %1. Replacing it overwrites what it holds.</extracomment>
        <translation>Si trova nella cartella %1. Sostituendolo, il suo contenuto viene sovrascritto.</translation>
    </message>
    <message>
        <source>AppLocalization.kFileNameIsAFolder</source>
        <extracomment>This is a folder, not a file. Type a name for the file in it (for example Budget.json).</extracomment>
        <translation>Questa è una cartella, non un file. Scrivere un nome per il file al suo interno (per esempio Budget.json).</translation>
    </message>
    <message>
        <source>AppLocalization.kFileNameMissing</source>
        <extracomment>The name ends in &quot;/&quot;: it names a folder, not a file. Type a name for the file after the folder (for example Budget.json).</extracomment>
        <translation>Il nome termina con &quot;/&quot;: indica una cartella, non un file. Scrivere un nome per il file dopo la cartella (per esempio Budget.json).</translation>
    </message>
    <message>
        <source>AppLocalization.kFileIsTheOpenDataFile</source>
        <extracomment>This file is the data file open in Quillmont: nothing else is written over it.</extracomment>
        <translation>Questo file è il file di dati aperto in Quillmont: nient'altro viene scritto sopra di esso.</translation>
    </message>
    <message>
        <source>AppLocalization.kFileIsTheProgramsOwn</source>
        <extracomment>This file is one of Quillmont's own (its settings, its log or a lock file): data are not saved over it. Choose another name.</extracomment>
        <translation>Questo file è uno dei file di Quillmont (le impostazioni, il registro o un file di blocco): i dati non vengono salvati al suo posto. Scegliere un altro nome.</translation>
    </message>
    <message>
        <source>AppLocalization.kFileMenu</source>
        <extracomment>&amp;File</extracomment>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>AppLocalization.kFileNew</source>
        <extracomment>New</extracomment>
        <translation>Nuovo</translation>
    </message>
    <message>
        <source>AppLocalization.kFileOpen</source>
        <extracomment>Open</extracomment>
        <translation>Apri</translation>
    </message>
    <message>
        <source>AppLocalization.kFileOpenInAnotherCopy</source>
        <extracomment>The file is already open in another copy of Quillmont.</extracomment>
        <translation>Il file è già aperto in un'altra copia di Quillmont.</translation>
    </message>
    <message>
        <source>AppLocalization.kFileOpenInAnotherCopyExplanation</source>
        <extracomment>If both copies save it, the changes of one of them are lost.</extracomment>
        <translation>Se entrambe le copie lo salvano, le modifiche di una delle due vanno perse.</translation>
    </message>
    <message>
        <source>AppLocalization.kFixed</source>
        <extracomment>Fixed</extracomment>
        <translation>Fisso</translation>
    </message>
    <message>
        <source>AppLocalization.kFixedAccounts</source>
        <extracomment>FixedAccounts</extracomment>
        <translation>Conti</translation>
    </message>
    <message>
        <source>AppLocalization.kFlow</source>
        <extracomment>Flow</extracomment>
        <translation>Flusso</translation>
    </message>
    <message>
        <source>AppLocalization.kFORECAST_TO</source>
        <extracomment>Forecast to</extracomment>
        <translation>Previsione fino a</translation>
    </message>
    <message>
        <source>AppLocalization.kFrom</source>
        <extracomment>From</extracomment>
        <translation>Da</translation>
    </message>
    <message>
        <source>AppLocalization.kFuture</source>
        <extracomment>Future</extracomment>
        <translation>Futuro</translation>
    </message>
    <message>
        <source>AppLocalization.kHalfYearly</source>
        <extracomment>Six Months</extracomment>
        <translation>Sei mesi</translation>
    </message>
    <message>
        <source>AppLocalization.kHelp</source>
        <extracomment>Help</extracomment>
        <translation>Aiuto</translation>
    </message>
    <message>
        <source>AppLocalization.kHelpMenu</source>
        <extracomment>&amp;Help</extracomment>
        <translation>&amp;Aiuto</translation>
    </message>
    <message>
        <source>AppLocalization.kIn</source>
        <extracomment>In</extracomment>
        <translation>Entrate</translation>
    </message>
    <message>
        <source>AppLocalization.kIncome</source>
        <extracomment>Income</extracomment>
        <translation>Entrata</translation>
    </message>
    <message>
        <source>AppLocalization.kIncrement</source>
        <extracomment>Increment by</extracomment>
        <translation>Incrementa di</translation>
    </message>
    <message>
        <source>AppLocalization.kInOf</source>
        <extracomment>%1 In</extracomment>
        <translation>%1 entrate</translation>
    </message>
    <message>
        <source>AppLocalization.kJsonSyntaxErrorAt</source>
        <extracomment>The text is not valid JSON at line %1, column %2.</extracomment>
        <translation>Il testo non è JSON valido alla riga %1, colonna %2.</translation>
    </message>
    <message>
        <source>AppLocalization.kKeyRepeatedAt</source>
        <extracomment>The key &quot;%1&quot; appears twice in the same object, the second time at line %2, column %3.</extracomment>
        <translation>La chiave &quot;%1&quot; compare due volte nello stesso oggetto, la seconda alla riga %2, colonna %3.</translation>
    </message>
    <message>
        <source>AppLocalization.kLogLinesNotWritten</source>
        <extracomment>Sync lines that cannot be written are kept only in the %1 window, while it stays open. This message is not repeated.</extracomment>
        <translation>Le righe della sincronizzazione che non si possono scrivere restano solo nella finestra %1, finché resta aperta. Questo messaggio non viene ripetuto.</translation>
    </message>
    <message>
        <source>AppLocalization.kM</source>
        <extracomment>M</extracomment>
        <translation>M</translation>
    </message>
    <message>
        <source>AppLocalization.kMONTH</source>
        <extracomment>Month</extracomment>
        <translation>Mese</translation>
    </message>
    <message>
        <source>AppLocalization.kMonthHasToBeAValueBetweenOneAndTwelve</source>
        <extracomment>Month has to be a value between 1 and 12</extracomment>
        <translation>Il mese deve essere un valore tra 1 e 12</translation>
    </message>
    <message>
        <source>AppLocalization.kMultipleUpdate</source>
        <extracomment>Multiple update</extracomment>
        <translation>Aggiornamento multiplo</translation>
    </message>
    <message>
        <source>AppLocalization.kMultiUpdate</source>
        <extracomment>Multi update</extracomment>
        <translation>Aggiornamento multiplo</translation>
    </message>
    <message>
        <source>AppLocalization.kNestedTooDeeplyAt</source>
        <extracomment>The data are nested more than %3 levels deep at line %1, column %2.</extracomment>
        <translation>I dati sono annidati oltre %3 livelli alla riga %1, colonna %2.</translation>
    </message>
    <message>
        <source>AppLocalization.kNextActions</source>
        <extracomment>Next actions</extracomment>
        <translation>Prossime azioni</translation>
    </message>
    <message>
        <source>AppLocalization.kNo</source>
        <extracomment>No</extracomment>
        <translation>No</translation>
    </message>
    <message>
        <source>AppLocalization.kNoDataFileIsOpen</source>
        <extracomment>No data file is open. Use the File menu to open or create one.</extracomment>
        <translation>Nessun file di dati aperto. Usa il menu File per aprirne o crearne uno.</translation>
    </message>
    <message>
        <source>AppLocalization.kNone</source>
        <extracomment>None</extracomment>
        <translation>Nessuno</translation>
    </message>
    <message>
        <source>AppLocalization.kNotANumber</source>
        <extracomment>&quot;%1&quot; is not a number.</extracomment>
        <translation>&quot;%1&quot; non è un numero.</translation>
    </message>
    <message>
        <source>AppLocalization.kNotARegularFile</source>
        <extracomment>This is not a regular file.</extracomment>
        <translation>Questo non è un file normale.</translation>
    </message>
    <message>
        <source>AppLocalization.kNotesForRow</source>
        <extracomment>Notes for row</extracomment>
        <translation>Note della riga</translation>
    </message>
    <message>
        <source>AppLocalization.kNumberOutOfRangeAt</source>
        <extracomment>The number at line %1, column %2 is out of range.</extracomment>
        <translation>Il numero alla riga %1, colonna %2 è fuori dall'intervallo ammesso.</translation>
    </message>
    <message>
        <source>AppLocalization.kOpen</source>
        <extracomment>Open</extracomment>
        <translation>Apri</translation>
    </message>
    <message>
        <source>AppLocalization.kOpenAnyway</source>
        <extracomment>Open Anyway</extracomment>
        <translation>Apri comunque</translation>
    </message>
    <message>
        <source>AppLocalization.kOperation</source>
        <extracomment>Operation</extracomment>
        <translation>Operazione</translation>
    </message>
    <message>
        <source>AppLocalization.kOperations</source>
        <extracomment>Operations</extracomment>
        <translation>Operazioni</translation>
    </message>
    <message>
        <source>AppLocalization.kOrderHead</source>
        <extracomment>Order</extracomment>
        <translation>Ordini</translation>
    </message>
    <message>
        <source>AppLocalization.kOrderLabel</source>
        <extracomment>Orders</extracomment>
        <translation>Ordini</translation>
    </message>
    <message>
        <source>AppLocalization.kOut</source>
        <extracomment>Out</extracomment>
        <translation>Uscite</translation>
    </message>
    <message>
        <source>AppLocalization.kOutcome</source>
        <extracomment>Outcome</extracomment>
        <translation>Uscita</translation>
    </message>
    <message>
        <source>AppLocalization.kOutOf</source>
        <extracomment>%1 Out</extracomment>
        <translation>%1 uscite</translation>
    </message>
    <message>
        <source>AppLocalization.kOverwrite</source>
        <extracomment>Overwrite</extracomment>
        <translation>Sovrascrivi</translation>
    </message>
    <message>
        <source>AppLocalization.kOwner</source>
        <extracomment>Owner</extracomment>
        <translation>Responsabile</translation>
    </message>
    <message>
        <source>AppLocalization.kPast</source>
        <extracomment>Past</extracomment>
        <translation>Passato</translation>
    </message>
    <message>
        <source>AppLocalization.kPasteMenu</source>
        <extracomment>&amp;Paste</extracomment>
        <translation>&amp;Incolla</translation>
    </message>
    <message>
        <source>AppLocalization.kPAYED</source>
        <extracomment>Payed</extracomment>
        <translation>Pagato</translation>
    </message>
    <message>
        <source>AppLocalization.kPeriod</source>
        <extracomment>Period</extracomment>
        <translation>Periodo</translation>
    </message>
    <message>
        <source>AppLocalization.kPERSISTENCEDIRTYEXPLANATION</source>
        <extracomment>If you continue by clicking &quot;OK&quot; all modifications will be lost !</extracomment>
        <translation>Se continui facendo clic su &quot;OK&quot; tutte le modifiche andranno perse !</translation>
    </message>
    <message>
        <source>AppLocalization.kPERSISTENCEDIRTYMESSAGE</source>
        <extracomment>Warning: data are not saved</extracomment>
        <translation>Attenzione: i dati non sono salvati</translation>
    </message>
    <message>
        <source>AppLocalization.kPivot</source>
        <extracomment>Balance</extracomment>
        <translation>Saldo</translation>
    </message>
    <message>
        <source>AppLocalization.kPrev</source>
        <extracomment>Prev</extracomment>
        <translation>Saldo prec.</translation>
    </message>
    <message>
        <source>AppLocalization.kProspectHead</source>
        <extracomment>Prospect</extracomment>
        <translation>Trattative</translation>
    </message>
    <message>
        <source>AppLocalization.kProspectLabel</source>
        <extracomment>Prospects</extracomment>
        <translation>Trattative</translation>
    </message>
    <message>
        <source>AppLocalization.kQuarter</source>
        <extracomment>Three Months</extracomment>
        <translation>Tre mesi</translation>
    </message>
    <message>
        <source>AppLocalization.kQuitMenu</source>
        <extracomment>&amp;Quit</extracomment>
        <translation>&amp;Esci</translation>
    </message>
    <message>
        <source>AppLocalization.kREACHED</source>
        <extracomment>Reached</extracomment>
        <translation>Raggiunto</translation>
    </message>
    <message>
        <source>AppLocalization.kReCenterWindows</source>
        <extracomment>Re-center all</extracomment>
        <translation>Ricentra tutto</translation>
    </message>
    <message>
        <source>AppLocalization.kRecentFiles</source>
        <extracomment>Recent files</extracomment>
        <translation>File recenti</translation>
    </message>
    <message>
        <source>AppLocalization.kRecentSearches</source>
        <extracomment>Recent Searches</extracomment>
        <translation>Ricerche recenti</translation>
    </message>
    <message>
        <source>AppLocalization.kReference</source>
        <extracomment>Reference</extracomment>
        <translation>Riferimento</translation>
    </message>
    <message>
        <source>AppLocalization.kReferenceDate</source>
        <extracomment>Reference date</extracomment>
        <translation>Data di riferimento</translation>
    </message>
    <message>
        <source>AppLocalization.kReplace</source>
        <extracomment>Replace</extracomment>
        <translation>Sostituisci</translation>
    </message>
    <message>
        <source>AppLocalization.kRowRenumberAndResend</source>
        <extracomment>Row re-number and re-send</extracomment>
        <translation>Rinumera e reinvia le righe</translation>
    </message>
    <message>
        <source>AppLocalization.kRowRenunber</source>
        <extracomment>RowRenumber</extracomment>
        <translation>Rinumera righe</translation>
    </message>
    <message>
        <source>AppLocalization.kRows</source>
        <extracomment>Rows</extracomment>
        <translation>Righe</translation>
    </message>
    <message>
        <source>AppLocalization.kSame</source>
        <extracomment>Same</extracomment>
        <translation>Invariato</translation>
    </message>
    <message>
        <source>AppLocalization.kSave</source>
        <extracomment>Save</extracomment>
        <translation>Salva</translation>
    </message>
    <message>
        <source>AppLocalization.kSaveAs</source>
        <extracomment>Save As</extracomment>
        <translation>Salva con nome</translation>
    </message>
    <message>
        <source>AppLocalization.kSEARCH</source>
        <extracomment>Search</extracomment>
        <translation>Cerca</translation>
    </message>
    <message>
        <source>AppLocalization.kSelect</source>
        <extracomment>Select</extracomment>
        <translation>Seleziona</translation>
    </message>
    <message>
        <source>AppLocalization.kSelectADataFile</source>
        <extracomment>Select a Quillmont (JSON) file</extracomment>
        <translation>Seleziona un file Quillmont (JSON)</translation>
    </message>
    <message>
        <source>AppLocalization.kSelectAFolderForAttachments</source>
        <extracomment>Select a folder for attachments</extracomment>
        <translation>Seleziona una cartella per gli allegati</translation>
    </message>
    <message>
        <source>AppLocalization.kSelectAJsonFile</source>
        <extracomment>Select a JSON file</extracomment>
        <translation>Seleziona un file JSON</translation>
    </message>
    <message>
        <source>AppLocalization.kSelectAllMenu</source>
        <extracomment>Select &amp;All</extracomment>
        <translation>Seleziona &amp;tutto</translation>
    </message>
    <message>
        <source>AppLocalization.kSelectAttachmentsFolder</source>
        <extracomment>Select Attachments Folder</extracomment>
        <translation>Seleziona la cartella degli allegati</translation>
    </message>
    <message>
        <source>AppLocalization.kSelectedAccount</source>
        <extracomment>Selected account</extracomment>
        <translation>Conto selezionato</translation>
    </message>
    <message>
        <source>AppLocalization.kSelectedFilesWillBeAttachedToTheOperation</source>
        <extracomment>Selected files will be attached to the current operation</extracomment>
        <translation>I file selezionati saranno allegati all'operazione corrente</translation>
    </message>
    <message>
        <source>AppLocalization.kSelectedRowsGone</source>
        <extracomment>A selected row was removed while the dialog was open (by a sync): nothing was changed. Select the rows again.</extracomment>
        <translation>Una riga selezionata è stata rimossa mentre la finestra era aperta (da una sincronizzazione): non è stato modificato nulla. Selezionare di nuovo le righe.</translation>
    </message>
    <message>
        <source>AppLocalization.kSelectFilesToAttach</source>
        <extracomment>Select files to attach</extracomment>
        <translation>Seleziona i file da allegare</translation>
    </message>
    <message>
        <source>AppLocalization.kSet</source>
        <extracomment>Set</extracomment>
        <translation>Imposta</translation>
    </message>
    <message>
        <source>AppLocalization.kSettingsFileKeptAs</source>
        <extracomment>The damaged file was kept as %1; the program starts with new settings.</extracomment>
        <translation>Il file danneggiato è stato conservato come %1; il programma riparte con impostazioni nuove.</translation>
    </message>
    <message>
        <source>AppLocalization.kSettingsFileNotMoved</source>
        <extracomment>The damaged file could not be moved aside (%1); no settings are saved until the next start.</extracomment>
        <translation>Non è stato possibile spostare il file danneggiato (%1); nessuna impostazione viene salvata fino al prossimo avvio.</translation>
    </message>
    <message>
        <source>AppLocalization.kSHIPPED</source>
        <extracomment>Shipped</extracomment>
        <translation>Spedito</translation>
    </message>
    <message>
        <source>AppLocalization.kShowAll</source>
        <extracomment>Show all</extracomment>
        <translation>Mostra tutto</translation>
    </message>
    <message>
        <source>AppLocalization.kSHOWConfig</source>
        <extracomment>Show Config</extracomment>
        <translation>Mostra configurazione</translation>
    </message>
    <message>
        <source>AppLocalization.kShowConnectedRow</source>
        <extracomment>Show connected row</extracomment>
        <translation>Mostra riga collegata</translation>
    </message>
    <message>
        <source>AppLocalization.kSmartquery</source>
        <extracomment>Saved queries</extracomment>
        <translation>Ricerche salvate</translation>
    </message>
    <message>
        <source>AppLocalization.kSplit</source>
        <extracomment>Split</extracomment>
        <translation>Dividi</translation>
    </message>
    <message>
        <source>AppLocalization.kSplitAmount</source>
        <extracomment>Split amount</extracomment>
        <translation>Dividi importo</translation>
    </message>
    <message>
        <source>AppLocalization.kSplitCountOutOfRange</source>
        <extracomment>The number of rows has to be a whole number between 1 and %1.</extracomment>
        <translation>Il numero di righe deve essere un numero intero compreso tra 1 e %1.</translation>
    </message>
    <message>
        <source>AppLocalization.kSplitRowIn</source>
        <extracomment>Split selected row in</extracomment>
        <translation>Dividi la riga selezionata in</translation>
    </message>
    <message>
        <source>AppLocalization.kSTAGED</source>
        <extracomment>Staged</extracomment>
        <translation>Avanzato</translation>
    </message>
    <message>
        <source>AppLocalization.kSub</source>
        <extracomment>Subtract</extracomment>
        <translation>Sottrai</translation>
    </message>
    <message>
        <source>AppLocalization.kSubCategorizeBy</source>
        <extracomment>Sub-categorize by</extracomment>
        <translation>Sottoraggruppa per</translation>
    </message>
    <message>
        <source>AppLocalization.kSubCategory</source>
        <extracomment>Sub-category</extracomment>
        <translation>Sottocategoria</translation>
    </message>
    <message>
        <source>AppLocalization.kSync</source>
        <extracomment>Sync</extracomment>
        <translation>Sincronizza</translation>
    </message>
    <message>
        <source>AppLocalization.kSyncCertificateError</source>
        <extracomment>Sync is not available: the certificate of the sync service could not be verified</extracomment>
        <translation>Sincronizzazione non disponibile: non è stato possibile verificare il certificato del servizio di sincronizzazione</translation>
    </message>
    <message>
        <source>AppLocalization.kSynced</source>
        <extracomment>Synced</extracomment>
        <translation>Sincronizzato</translation>
    </message>
    <message>
        <source>AppLocalization.kSyncKeyRefused</source>
        <extracomment>Sync is not available: the sync service refused the API key</extracomment>
        <translation>Sincronizzazione non disponibile: il servizio di sincronizzazione ha rifiutato la chiave API</translation>
    </message>
    <message>
        <source>AppLocalization.kSyncKeyRefusedHint</source>
        <extracomment>Check the key &quot;syncapikey&quot; in the settings file %1.</extracomment>
        <translation>Controllare la chiave &quot;syncapikey&quot; nel file delle impostazioni %1.</translation>
    </message>
    <message>
        <source>AppLocalization.kSyncLog</source>
        <extracomment>Sync Log</extracomment>
        <translation>Registro sincronizzazione</translation>
    </message>
    <message>
        <source>AppLocalization.kSyncNotSecure</source>
        <extracomment>Sync is not available: the address of the sync service is not HTTPS, the API key is not sent to it</extracomment>
        <translation>Sincronizzazione non disponibile: l'indirizzo del servizio di sincronizzazione non è HTTPS, la chiave API non gli viene inviata</translation>
    </message>
    <message>
        <source>AppLocalization.kSyncNotSet</source>
        <extracomment>Sync is not available: no sync service is set (&quot;syncurl&quot; and &quot;syncapikey&quot; in the settings file)</extracomment>
        <translation>Sincronizzazione non disponibile: nessun servizio di sincronizzazione impostato (&quot;syncurl&quot; e &quot;syncapikey&quot; nel file delle impostazioni)</translation>
    </message>
    <message>
        <source>AppLocalization.kSyncTimedOut</source>
        <extracomment>Sync is not available: the sync service did not answer in time</extracomment>
        <translation>Sincronizzazione non disponibile: il servizio di sincronizzazione non ha risposto in tempo</translation>
    </message>
    <message>
        <source>AppLocalization.kSyncUnreachable</source>
        <extracomment>Sync is not available: the sync service cannot be reached</extracomment>
        <translation>Sincronizzazione non disponibile: il servizio di sincronizzazione non è raggiungibile</translation>
    </message>
    <message>
        <source>AppLocalization.kSystem</source>
        <extracomment>System</extracomment>
        <translation>Sistema</translation>
    </message>
    <message>
        <source>AppLocalization.kTemplateElements</source>
        <extracomment>Template elements</extracomment>
        <translation>Elementi del modello</translation>
    </message>
    <message>
        <source>AppLocalization.kTemplateNotAppliedRowConvertedElsewhere</source>
        <extracomment>The template was not applied: the row it was chosen for was converted on another device, and a sync brought that here.</extracomment>
        <translation>Il modello non è stato applicato: la riga per cui era stato scelto è stata convertita su un altro dispositivo e una sincronizzazione ha portato qui la conversione.</translation>
    </message>
    <message>
        <source>AppLocalization.kTemplateNotAppliedRowDeletedElsewhere</source>
        <extracomment>The template was not applied: the row it was chosen for was deleted on another device, and a sync has removed it here.</extracomment>
        <translation>Il modello non è stato applicato: la riga per cui era stato scelto è stata eliminata su un altro dispositivo e una sincronizzazione l'ha rimossa qui.</translation>
    </message>
    <message>
        <source>AppLocalization.kTemplateNotAppliedRowGone</source>
        <extracomment>The template was not applied: the row it was chosen for is no longer in the data file.</extracomment>
        <translation>Il modello non è stato applicato: la riga per cui era stato scelto non è più nel file di dati.</translation>
    </message>
    <message>
        <source>AppLocalization.kTemplates</source>
        <extracomment>Templates</extracomment>
        <translation>Modelli</translation>
    </message>
    <message>
        <source>AppLocalization.kTextNotUtf8At</source>
        <extracomment>The text is not UTF-8 at line %1, column %2.</extracomment>
        <translation>Il testo non è in UTF-8 alla riga %1, colonna %2.</translation>
    </message>
    <message>
        <source>AppLocalization.kThisFolderWillBePopulatedWithAttachmentReceivedFromSync</source>
        <extracomment>This folder will be populated with attachments received on sync</extracomment>
        <translation>In questa cartella saranno salvati gli allegati ricevuti durante la sincronizzazione</translation>
    </message>
    <message>
        <source>AppLocalization.kTIMEBASE</source>
        <extracomment>Time base</extracomment>
        <translation>Base temporale</translation>
    </message>
    <message>
        <source>AppLocalization.kTo</source>
        <extracomment>To</extracomment>
        <translation>A</translation>
    </message>
    <message>
        <source>AppLocalization.kTopic</source>
        <extracomment>Topic</extracomment>
        <translation>Fase</translation>
    </message>
    <message>
        <source>AppLocalization.kTotal</source>
        <extracomment>Total</extracomment>
        <translation>Totale</translation>
    </message>
    <message>
        <source>AppLocalization.kTotals</source>
        <extracomment>Totals</extracomment>
        <translation>Totali</translation>
    </message>
    <message>
        <source>AppLocalization.kTransId</source>
        <extracomment>Tr. ID</extracomment>
        <translation>ID tr.</translation>
    </message>
    <message>
        <source>AppLocalization.kTrue</source>
        <extracomment>True</extracomment>
        <translation>Vero</translation>
    </message>
    <message>
        <source>AppLocalization.kTutorial</source>
        <extracomment>Tutorial</extracomment>
        <translation>Guida introduttiva</translation>
    </message>
    <message>
        <source>AppLocalization.kTwoMonth</source>
        <extracomment>Two Months</extracomment>
        <translation>Due mesi</translation>
    </message>
    <message>
        <source>AppLocalization.kType</source>
        <extracomment>Type</extracomment>
        <translation>Tipo</translation>
    </message>
    <message>
        <source>AppLocalization.kTypedOverChange</source>
        <extracomment>%1 was changed on another device to &quot;%2&quot; while it was typed here. What was typed replaced it; the log keeps that version.</extracomment>
        <translation>%1 è stato cambiato su un altro dispositivo in &quot;%2&quot; mentre veniva digitato qui. Il testo digitato lo ha sostituito; il registro conserva quella versione.</translation>
    </message>
    <message>
        <source>AppLocalization.kTypedTextNotWritten</source>
        <extracomment>What was typed has not been written:</extracomment>
        <translation>Il testo digitato non è stato scritto:</translation>
    </message>
    <message>
        <source>AppLocalization.kUndoConvert</source>
        <extracomment>Undo convert</extracomment>
        <translation>Annulla conversione</translation>
    </message>
    <message>
        <source>AppLocalization.kUndoMenu</source>
        <extracomment>&amp;Undo</extracomment>
        <translation>&amp;Annulla</translation>
    </message>
    <message>
        <source>AppLocalization.kUntitled</source>
        <extracomment>Untitled</extracomment>
        <translation>Senza titolo</translation>
    </message>
    <message>
        <source>AppLocalization.kUpdateActionsDate</source>
        <extracomment>Update actions date</extracomment>
        <translation>Aggiorna data azioni</translation>
    </message>
    <message>
        <source>AppLocalization.kUse</source>
        <extracomment>Use</extracomment>
        <translation>Usa</translation>
    </message>
    <message>
        <source>AppLocalization.kVariable</source>
        <extracomment>Variable</extracomment>
        <translation>Variabile</translation>
    </message>
    <message>
        <source>AppLocalization.kVat</source>
        <extracomment>VAT</extracomment>
        <translation>IVA</translation>
    </message>
    <message>
        <source>AppLocalization.kWholeNumberBetween</source>
        <extracomment>%1: &quot;%2&quot; is not a whole number between %3 and %4.</extracomment>
        <translation>%1: &quot;%2&quot; non è un numero intero compreso tra %3 e %4.</translation>
    </message>
    <message>
        <source>AppLocalization.kWindows</source>
        <extracomment>Windows</extracomment>
        <translation>Finestre</translation>
    </message>
    <message>
        <source>AppLocalization.kWithVat</source>
        <extracomment>With VAT</extracomment>
        <translation>Con IVA</translation>
    </message>
    <message>
        <source>AppLocalization.kWON</source>
        <extracomment>Won</extracomment>
        <translation>Vinto</translation>
    </message>
    <message>
        <source>AppLocalization.kY</source>
        <extracomment>Y</extracomment>
        <translation>A</translation>
    </message>
    <message>
        <source>AppLocalization.kYEAR</source>
        <extracomment>Year</extracomment>
        <translation>Anno</translation>
    </message>
    <message>
        <source>AppLocalization.kYearHasToBeAPositiveNumber</source>
        <extracomment>Year has to be a positive number</extracomment>
        <translation>L'anno deve essere un numero positivo</translation>
    </message>
    <message>
        <source>AppLocalization.kYes</source>
        <extracomment>Yes</extracomment>
        <translation>Sì</translation>
    </message>
    <message>
        <source>AppLocalization.kYMD</source>
        <extracomment>YMD</extracomment>
        <translation>AMG</translation>
    </message>
    <message>
        <source>AppLocalization.kYOUMUSTSELECTATATLEASTONEROW</source>
        <extracomment>You must select one or more rows</extracomment>
        <translation>Devi selezionare una o più righe</translation>
    </message>
    <message>
        <source>AppLocalization.kYOUMUSTSELECTONEROW</source>
        <extracomment>You must select one row</extracomment>
        <translation>Devi selezionare una riga</translation>
    </message>
</context>
</TS>
