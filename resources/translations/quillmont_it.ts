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
        <source>AppLocalization.kClean</source>
        <extracomment>Clean</extracomment>
        <translation>Pulisci</translation>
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
        <source>AppLocalization.kCopyActions</source>
        <extracomment>Copy actions</extracomment>
        <translation>Copia azioni</translation>
    </message>
    <message>
        <source>AppLocalization.kCSVExport</source>
        <extracomment>CSVExport</extracomment>
        <translation>Esporta CSV</translation>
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
        <source>AppLocalization.kDataFileTooLarge</source>
        <extracomment>The file is too large to open: a data file may have at most %1 MiB.</extracomment>
        <translation>Il file è troppo grande per essere aperto: un file di dati può avere al massimo %1 MiB.</translation>
    </message>
    <message>
        <source>AppLocalization.kDate</source>
        <extracomment>Date</extracomment>
        <translation>Data</translation>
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
        <source>AppLocalization.kFatherRowNoMorePresent</source>
        <extracomment>Father row no more present, undo conversion is not possible</extracomment>
        <translation>La riga di origine non esiste più, impossibile annullare la conversione</translation>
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
        <source>AppLocalization.kFileDoesNotExist</source>
        <extracomment>File does not exist</extracomment>
        <translation>Il file non esiste</translation>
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
        <source>AppLocalization.kFORECAST_TO</source>
        <extracomment>Forecast to</extracomment>
        <translation>Previsione fino a</translation>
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
        <source>AppLocalization.kMultiUpdate</source>
        <extracomment>Multi update</extracomment>
        <translation>Aggiornamento multiplo</translation>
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
        <source>AppLocalization.kNone</source>
        <extracomment>None</extracomment>
        <translation>Nessuno</translation>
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
        <source>AppLocalization.kOrderLabel</source>
        <extracomment>Orders</extracomment>
        <translation>Ordini</translation>
    </message>
    <message>
        <source>AppLocalization.kOutcome</source>
        <extracomment>Outcome</extracomment>
        <translation>Uscita</translation>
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
        <source>AppLocalization.kPAYED</source>
        <extracomment>Payed</extracomment>
        <translation>Pagato</translation>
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
        <source>AppLocalization.kReference</source>
        <extracomment>Reference</extracomment>
        <translation>Riferimento</translation>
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
        <source>AppLocalization.kSelectAFolderForAttachments</source>
        <extracomment>Select a folder for attachments</extracomment>
        <translation>Seleziona una cartella per gli allegati</translation>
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
        <source>AppLocalization.kSyncNotSecure</source>
        <extracomment>Sync is not available: the address of the sync service is not HTTPS, the API key is not sent to it</extracomment>
        <translation>Sincronizzazione non disponibile: l'indirizzo del servizio di sincronizzazione non è HTTPS, la chiave API non gli viene inviata</translation>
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
        <extracomment>Elementi del modello</extracomment>
        <translation>Elementi del modello</translation>
    </message>
    <message>
        <source>AppLocalization.kTemplates</source>
        <extracomment>Modelli</extracomment>
        <translation>Modelli</translation>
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
        <source>AppLocalization.kTransId</source>
        <extracomment>Tr. ID</extracomment>
        <translation>ID tr.</translation>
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
        <source>AppLocalization.kUndoConvert</source>
        <extracomment>Undo convert</extracomment>
        <translation>Annulla conversione</translation>
    </message>
    <message>
        <source>AppLocalization.kUpdateActionsDate</source>
        <extracomment>Update actions date</extracomment>
        <translation>Aggiorna data azioni</translation>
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
