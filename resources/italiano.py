#!/usr/bin/env python3
"""Writes resources/LANGUAGE/Italiano.lng from the English string table and the Italian texts below.

Every non-blank English entry below 5500 or from 5600 on must have a translation here; the script stops otherwise.
A translation keeps the "%d" placeholders of its English text, and the blanks at its ends where the
English text has them; those texts are framed with the pilcrow in the written file, as in English.lng.
Technical terms and element names stay as they are. Run from anywhere:
    python3 resources/italiano.py
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
ENGLISH = ROOT / "src" / "lang" / "English.lng"
OUTPUT = ROOT / "resources" / "LANGUAGE" / "Italiano.lng"
MAX_INDEX = 5500  # entries from here to OWN_FIRST keep their English texts
OWN_FIRST = 5600  # the program's own texts from here on are translated again
PILCROW = "\u00b6"

IT = {
    # Main window
    0: "Inizio",
    **{n: f"Passo {n}" for n in range(1, 9)},
    9: "Nessuna configurazione aperta ",
    10: "Usare il Passo 1 per aprire o creare una nuova configurazione",
    11: "Configurazione aperta del convertitore : ",
    12: "Informazioni",
    13: "Opzioni",
    14: "Chiudi il configuratore",
    15: "Nuova configurazione",
    16: "Apri configurazione",
    17: "Aggiorna dispositivo",
    18: "Errore! Progetto non valido",
    19: "Nuova versione disponibile. Fare clic qui per maggiori dettagli",
    20: "Imposta comunicazione",
    21: "Accesso LoRaWAN",
    22: "Crea una nuova configurazione per il dispositivo",
    23: "Apri una configurazione esistente",
    24: "Imposta i parametri principali dei protocolli",
    25: "Imposta le regole del gateway LoRaWAN",
    26: "Aggiorna il firmware e/o la configurazione attuali nel dispositivo",
    79: "Accesso KNX",
    80: "Imposta l'elenco delle regole KNX",
    83: "Errore! La configurazione ha più di %d regole KNX abilitate",
    84: "Errore! La configurazione richiede %d byte ma la memoria del dispositivo ne contiene solo %d",
    85: "Errore! Regola KNX %d: la lunghezza deve essere compresa tra 1 e 255",
    86: "Errore! Impossibile scrivere i file immagine: ",
    # New configuration dialog
    100: "Crea nuova configurazione",
    101: "Crea nuova configurazione",
    102: "Nome della nuova configurazione",
    103: "OK",
    104: "Annulla",
    105: "Errore! Il nome del progetto non è valido",
    106: "Errore! Il nome del progetto non è valido perché la cartella esiste già",
    107: "Errore! Il nome del progetto non è valido",
    108: "Inserire qui il nome della nuova configurazione",
    109: "Conferma il nome della nuova configurazione",
    110: "Annulla la nuova configurazione",
    # Open configuration dialog
    200: "Apri configurazione",
    201: "Apri una configurazione esistente",
    202: "Elenco delle configurazioni disponibili",
    203: "OK",
    204: "Annulla",
    205: "Selezionare da questo elenco la configurazione da aprire",
    206: "Apri la configurazione selezionata",
    207: "Annulla l'apertura della configurazione",
    # Software options dialog
    300: "Opzioni software",
    301: "Opzioni software",
    302: "Lingua",
    303: "Opzioni di connessione",
    304: "Lingua selezionata : ",
    305: "Pagina ",
    306: " / ",
    307: "Precedente",
    308: "Successiva",
    309: "Abilita la connessione Internet",
    310: "Controlla gli aggiornamenti del software all'avvio del programma",
    311: "Controlla gli aggiornamenti disponibili",
    312: "OK",
    313: "Annulla",
    314: "Nuova versione disponibile. Fare clic qui per maggiori dettagli",
    315: "Nessun aggiornamento disponibile",
    316: "Cambiare la lingua da ",
    317: " a ",
    318: "?",
    319: "Impostazioni software",
    320: "Passa al campo successivo nelle tabelle premendo il tasto Invio",
    321: "Abilita l'adattamento automatico delle colonne delle tabelle con il doppio clic",
    322: "Errore imprevisto",
    # Communication parameters window
    400: "Imposta comunicazione",
    401: "Impostazioni di comunicazione",
    402: "OK",
    403: "Annulla",
    404: "Conferma e salva la configurazione corrente",
    405: "Esci e scarta la configurazione corrente",
    406: "Connessione Ethernet",
    407: "Nome dispositivo (hostname)",
    408: "Inserire il nome del dispositivo (hostname)",
    409: "Ottieni automaticamente un indirizzo IP (DHCP per la connessione via cavo)",
    410: "Ottieni automaticamente un indirizzo IP dal server DHCP per la connessione via cavo",
    411: "Ottieni automaticamente un indirizzo IP (DHCP per la connessione Wi-Fi)",
    412: "Ottieni automaticamente un indirizzo IP dal server DHCP per la connessione via Wi-Fi",
    413: "Abilita DNS",
    414: "Abilita/disabilita il DNS",
    415: "DNS primario",
    420: "DNS secondario",
    425: "Ethernet",
    426: "Indirizzo IP",
    431: "Subnet mask",
    436: "Gateway",
    437: "Abilita/disabilita il gateway predefinito",
    442: "Porta TCP",
    443: "Inserire la porta TCP",
    444: "Porta UDP",
    445: "Inserire la porta UDP",
    1204: "Errore WiFi!! Il tempo di lease deve essere compreso tra 1 e 99999999 secondi",
    1336: "Uscire senza salvare le modifiche?",
    1337: "LoRaWAN",
    1338: "Banda RF",
    1339: "Indirizzo del server",
    1340: "Porta server Up",
    1341: "Porta server Down",
    1342: "Intervallo KeepAlive",
    1343: "Errore LoRaWAN!! La porta server Up deve essere compresa tra 0 e 65535",
    1344: "Errore LoRaWAN!! La porta server Down deve essere compresa tra 0 e 65535",
    1345: "Errore LoRaWAN!! L'intervallo KeepAlive deve essere compreso tra 0 e 10000000",
    1346: "Solo cavo Ethernet",
    1347: "Cavo Ethernet + Wi-Fi",
    1349: "KNX",
    1350: "Tipo",
    1351: "Selezionare il tipo di KNX",
    1352: "ID dispositivo",
    1353: "Inserire l'ID del dispositivo KNX (es. 1.1.20)",
    1354: "Errore KNX!! L'ID dispositivo deve essere un indirizzo KNX valido (es. 1.1.20)",
    1367: "Modalità",
    1368: "Selezionare la modalità LoRaWAN",
    1369: "Selezionare la banda RF LoRaWAN",
    1370: "Inserire l'indirizzo del Network Server",
    1371: "Inserire la porta server Up [0..65535]",
    1372: "Inserire la porta server Down [0..65535]",
    1373: "Inserire l'intervallo KeepAlive [0..10000000]",
    1374: "Tipo di rete",
    1375: "Selezionare il tipo di rete LoRaWAN",
    1376: "DataRate adattivo",
    1377: "Abilita/disabilita il DataRate adattivo LoRaWAN",
    1378: "DataRate",
    1379: "Selezionare il DataRate LoRaWAN",
    1380: "Tipo di trasmissione",
    1381: "Selezionare il tipo di trasmissione LoRaWAN",
    1382: "Join EUI",
    1383: "Inserire il Join EUI (8 byte, 16 caratteri)",
    1384: "Metodo di attivazione",
    1385: "Selezionare il metodo di attivazione LoRaWAN",
    1386: "Indirizzo dispositivo",
    1387: "Inserire l'indirizzo del dispositivo (4 byte, 8 caratteri)",
    1388: "Network Session Key",
    1389: "Inserire la Network Session Key (16 byte, 32 caratteri)",
    1390: "Application Session Key",
    1391: "Inserire l'Application Session Key (16 byte, 32 caratteri)",
    1392: "Application Key",
    1393: "Inserire l'Application Key (16 byte, 32 caratteri)",
    1394: "Classe",
    1395: "Selezionare la classe LoRaWAN",
    1396: "Errore LoRaWAN!! La banda RF non può essere vuota",
    1397: "Errore LoRaWAN!! Il tipo di rete non può essere vuoto",
    1398: "Errore LoRaWAN!! Il DataRate non può essere vuoto",
    1399: "Errore LoRaWAN!! Il tipo di trasmissione non può essere vuoto",
    1400: "Errore LoRaWAN!! Il Join EUI deve avere 8 byte",
    1401: "Errore LoRaWAN!! Il metodo di attivazione non può essere vuoto",
    1402: "Errore LoRa!! L'indirizzo del dispositivo deve avere 4 byte",
    1403: "Errore LoRa!! La Network Session Key deve avere 16 byte",
    1404: "Errore LoRa!! L'Application Session Key deve avere 16 byte",
    1405: "Errore LoRa!! L'Application Key deve avere 16 byte",
    1406: "Posizione diagnostica",
    1407: "Inserire l'indirizzo iniziale della diagnostica [0..1536]",
    1408: "Errore LoRaWAN!! La posizione diagnostica deve essere compresa tra 0 e %d",
    1409: "Datarate RX2",
    1410: "Selezionare il datarate RX2 LoRaWAN",
    1411: "Sotto-banda di frequenza",
    1412: "Selezionare la sotto-banda di frequenza LoRaWAN",
    1442: "Il documento dei parametri di comunicazione non è stato letto completamente. Sostituirlo? "
          "Il vecchio file sarà conservato con l'estensione .bak.",
    1443: "Non è stato possibile leggere completamente il documento dei parametri di comunicazione. "
          "La finestra mostra i valori letti prima dell'errore.",
    # Shared table helpers
    1500: "Riga già utilizzata. Sovrascrivere i valori?",
    1501: "Errore nella copia dei valori!!! Copiare una riga valida prima di incollarla",
    1502: "Errore!!! Copiare una riga valida prima di incollarla",
    # Device update window
    1600: "Aggiorna dispositivo tramite seriale",
    1601: "Aggiorna il dispositivo usando la porta seriale",
    1602: "Aggiorna dispositivo tramite Ethernet (UDP)",
    1603: "Aggiorna il dispositivo usando la porta Ethernet",
    1604: "Selezionare la porta COM",
    1605: "Ricarica",
    1606: "Inserire l'indirizzo IP del dispositivo",
    1607: "Cerca dispositivi",
    1608: "Cerca",
    1609: "Elenco dei dispositivi trovati",
    1610: "Indirizzo IP",
    1611: "Indirizzo MAC",
    1612: "Nome dispositivo",
    1613: "Nessun dispositivo trovato",
    1614: "Selezionare le opzioni di aggiornamento",
    1615: "Firmware + configurazione",
    1616: "Firmware",
    1617: "Configurazione",
    1618: "Rilettura",
    1619: "Annulla",
    1620: "Esegui l'aggiornamento",  # firmware, configuration or both: the choice above says which
    1625: "Selezionare la porta COM collegata al dispositivo",
    1626: "Ricarica l'elenco delle porte COM",
    1627: "Cerca i dispositivi nella rete locale",
    1628: "Selezionare il dispositivo da aggiornare",
    1629: "Indirizzo IP del dispositivo trovato",
    1630: "Indirizzo MAC del dispositivo trovato",
    1631: "Nome del dispositivo trovato",
    1632: "Selezionare l'operazione da eseguire nell'aggiornamento",
    1633: "Abilita o disabilita la possibilità di rileggere il firmware/la configurazione",
    1634: "Esci senza eseguire l'aggiornamento",
    1635: "Avvia l'aggiornamento del dispositivo",
    1636: "Dispositivo non trovato!",
    1637: "Errore!!! Controllare l'indirizzo IP",
    1638: "Impossibile avviare il programma di aggiornamento:",
    1639: "Il programma di aggiornamento avviato in precedenza è ancora in esecuzione. "
          "Attendere che termini, poi riprovare.",
    1640: "Aggiornamento completato",
    1641: "Aggiornamento non riuscito:",
    1642: "codice di uscita %d",
    1643: "Il programma di aggiornamento è ancora in esecuzione.",
    1644: "Aggiornamento dispositivo",
    1645: "Programma di aggiornamento in esecuzione: %d s",
    # LoRaWAN gateway access window: delete questions and document messages
    3346: "Si è sicuri di voler eliminare la riga numero %d nella griglia Elenco dispositivi?",
    3347: "Si è sicuri di voler eliminare la riga numero %d nella griglia Uplink?",
    3348: "Si è sicuri di voler eliminare la riga numero %d nella griglia Downlink?",
    3349: "Il file di configurazione LoRaWAN non è stato letto completamente. Sostituirlo con i dati mostrati? "
          "Il vecchio file viene conservato come LoRaWAN_Gateway.xml.bak",
    3350: "Impossibile leggere la configurazione LoRaWAN:",
    3351: "Errore nella lettura di LoRaWAN_Gateway.xml: manca l'elemento LoRaWAN_Devices_List",
    3352: "Errore nella lettura di LoRaWAN_Gateway.xml: il dispositivo %d non ha attributi",
    3353: "Errore nella lettura di LoRaWAN_Gateway.xml: dispositivo %d, la regola UpLink %d non ha attributi",
    3354: "Errore nella lettura di LoRaWAN_Gateway.xml: dispositivo %d, la regola DownLink %d non ha attributi",
    3355: "Errore nella lettura di LoRaWAN_Gateway.xml: il file contiene %d dispositivi; "
          "sono stati letti solo i primi %d",
    3356: "Errore nella lettura di LoRaWAN_Gateway.xml: il dispositivo %d contiene %d regole uplink; "
          "sono state lette solo le prime %d",
    3357: "Errore nella lettura di LoRaWAN_Gateway.xml: il dispositivo %d contiene %d regole downlink; "
          "sono state lette solo le prime %d",
    3358: "Errore nel salvataggio di LoRaWAN_Gateway.xml:",
    # KNX access window
    5300: "Impostazione accessi KNX",
    5301: "Impostazione accessi KNX",
    5302: "OK",
    5303: "Annulla",
    5304: "Elimina riga",
    5305: "Inserisci riga",
    5306: "Copia riga",
    5307: "Incolla riga",
    5308: "Conferma e salva l'elenco degli accessi KNX",
    5309: "Esci senza salvare l'elenco degli accessi KNX",
    5310: "Elimina la riga selezionata nella tabella",
    5311: "Inserisci una riga nella tabella",
    5312: "Copia tutti i campi della riga selezionata",
    5313: "Incolla i campi copiati nella riga selezionata",
    5314: "N",
    5315: "Abilita",
    5316: "Ind. sorgente",
    5317: "Dest/Gruppo",
    5318: "APCI",
    5319: "Priorità",
    5320: "Formato",
    5321: "Esteso",
    5322: "Ritest",
    5323: "Su CMD",
    5324: "Su variazione",
    5325: "Su timer",
    5326: "Tempo polling",
    5327: "Posizione",
    5328: "Modo bit",
    5329: "Lunghezza",
    5330: "Mnemonico",
    5331: "Abilita/disabilita la regola KNX",
    5332: "Inserire l'indirizzo fisico del dispositivo KNX",
    5333: "Inserire l'indirizzo della variabile",
    5334: "Selezionare il tipo della variabile KNX",
    5335: "Selezionare la priorità del messaggio KNX",
    5336: "Selezionare il formato della variabile KNX",
    5337: "Abilita/disabilita il formato esteso della variabile KNX",
    5338: "Abilita/disabilita il ritest della variabile KNX",
    5339: "Abilita/disabilita la possibilità di leggere la variabile KNX",
    5340: "Abilita/disabilita la possibilità di inviare il messaggio KNX su comando",
    5341: "Abilita/disabilita la possibilità di inviare il messaggio KNX alla variazione dei dati",
    5342: "Abilita/disabilita la possibilità di inviare il messaggio KNX a tempo",
    5343: "Inserire il tempo in millisecondi tra due messaggi KNX",
    5344: "Inserire l'indice dell'array dei dati interni",
    5345: "Inserire il bit iniziale dei dati del messaggio KNX",
    5346: "Inserire la lunghezza in byte dei dati del messaggio KNX",
    5347: "Inserire una descrizione del messaggio KNX",
    5348: "Errore riga ",
    5349: "!! [KNX in Write] L'indirizzo sorgente deve essere un indirizzo KNX valido (es. 1.1.20)",
    5350: "!! [KNX in Write] L'indirizzo di destinazione deve essere un indirizzo KNX valido (es. 1.1.20)",
    5351: "!! [KNX in Write] L'indirizzo di destinazione deve essere un indirizzo KNX valido (es. 230.240)",
    5352: "!! [KNX in Write] APCI deve essere compreso tra 0 e 1023 oppure usare il valore Read o Write",
    5353: "!! [KNX in Write] La priorità deve essere System o Urgent o Normal o Low",
    5354: "!! [KNX in Write] Il formato non è corretto",
    5355: "!! [KNX in Write] Il tempo di polling deve essere compreso tra 1 e 100000000",
    5356: "!! [KNX in Write] La posizione deve essere compresa tra 0 e ",
    5357: "!! [KNX in Write] Il modo bit deve essere \"No\" oppure compreso tra 0 e 7",
    5358: "!! [KNX in Write] La lunghezza deve essere compresa tra 1 e ",
    5359: "!! [KNX in Write] Posizione più lunghezza deve essere minore o uguale a ",
    5360: "Si è sicuri di voler eliminare la riga numero ",
    5361: "Fatt. molt.",
    5362: "Scadenza",
    5363: "Inserire il fattore di moltiplicazione",
    5364: "Inserire la scadenza dei dati in millisecondi",
    5365: "!! [KNX in Write] Il fattore di moltiplicazione deve essere un numero in virgola mobile valido",
    5366: "!! [KNX in Write] La scadenza deve essere compresa tra 0 e 100000000 millisecondi",
    5367: "Il documento degli accessi KNX non è stato letto completamente. Sostituirlo con la tabella? "
          "Il vecchio documento viene conservato come file .bak",
    5368: "Errore nella lettura del documento degli accessi KNX: ",
    5369: "Errore nel documento degli accessi KNX: la riga %d non ha l'attributo ",
    5370: "Il documento degli accessi KNX contiene più di %d righe; le righe successive non sono mostrate",
    5371: "Errore nella scrittura del documento degli accessi KNX: ",
    # LoRaWAN gateway access window
    5400: "Accesso gateway LoRaWAN",
    5401: "Impostazione accessi gateway LoRaWAN",
    5402: "OK",
    5403: "Annulla",
    5404: "Elimina riga",
    5405: "Inserisci riga",
    5406: "Copia riga",
    5407: "Incolla riga",
    5408: "Conferma e salva la configurazione LoRaWAN",
    5409: "Esci senza salvare la configurazione LoRaWAN",
    5410: "Elimina la riga selezionata nella tabella",
    5411: "Inserisci una riga nella tabella",
    5412: "Copia tutti i campi della riga selezionata",
    5413: "Incolla i campi copiati nella riga selezionata",
    5414: "Elenco dispositivi del gateway LoRaWAN",
    5415: "Elenco regole dei dispositivi del gateway LoRaWAN",
    5416: "Regole uplink",
    5417: "Regole downlink",
    5418: "N",
    5419: "Abilita",
    5420: "Device EUI",
    5421: "Join EUI",
    5422: "Nome dispositivo",
    5423: "Metodo di attivazione",
    5424: "Network Session Key",
    5425: "Application Session Key",
    5426: "Application Key",
    5427: "Indirizzo dispositivo",
    5428: "Classe",
    5429: "Scadenza diag.",
    5430: "Mnemonico",
    5431: "Abilita/disabilita il dispositivo",
    5432: "Inserire il Device EUI (8 byte, 16 caratteri)",
    5433: "Inserire il Join EUI (8 byte, 16 caratteri)",
    5434: "Inserire il nome del dispositivo",
    5435: "Selezionare il metodo di attivazione del dispositivo",
    5436: "Inserire la Network Session Key (16 byte, 32 caratteri)",
    5437: "Inserire l'Application Session Key (16 byte, 32 caratteri)",
    5438: "Inserire l'Application Key (16 byte, 32 caratteri)",
    5439: "Inserire l'indirizzo del dispositivo (4 byte, 8 caratteri)",
    5440: "Selezionare la classe del dispositivo",
    5441: "Inserire la scadenza diagnostica in millisecondi",
    5442: "Inserire una descrizione del dispositivo",
    5443: "N",
    5444: "Abilita",
    5445: "Porta",
    5446: "Inizio test",
    5447: "Lung. test",
    5448: "Hex",
    5449: "Valore test",
    5450: "Byte iniziale",
    5451: "Numero byte",
    5452: "Posizione byte",
    5453: "Mnemonico",
    5454: "Abilita/disabilita la regola uplink",
    5455: "Inserire la porta LoRaWAN del messaggio uplink",
    5456: "Inserire il byte iniziale del valore di test nel payload",
    5457: "Inserire la lunghezza in byte del valore di test",
    5458: "Abilita/disabilita il formato esadecimale del valore di test",
    5459: "Inserire il valore di test",
    5460: "Inserire il byte iniziale dei dati nel payload",
    5461: "Inserire il numero di byte dei dati",
    5462: "Inserire l'indice dell'array dei dati interni",
    5463: "Inserire una descrizione della regola uplink",
    5464: "N",
    5465: "Abilita",
    5466: "Porta",
    5467: "Byte iniziale",
    5468: "Numero byte",
    5469: "Su variazione",
    5470: "Su CMD",
    5471: "Su timer",
    5472: "Tempo (ms)",
    5473: "Posizione byte",
    5474: "Mnemonico",
    5475: "Abilita/disabilita la regola downlink",
    5476: "Inserire la porta LoRaWAN del messaggio downlink",
    5477: "Inserire il byte iniziale dei dati nel payload",
    5478: "Inserire il numero di byte dei dati",
    5479: "Abilita/disabilita la possibilità di inviare il messaggio downlink alla variazione dei dati",
    5480: "Abilita/disabilita la possibilità di inviare il messaggio downlink su comando",
    5481: "Abilita/disabilita la possibilità di inviare il messaggio downlink a tempo",
    5482: "Inserire il tempo in millisecondi tra due messaggi downlink",
    5483: "Inserire l'indice dell'array dei dati interni",
    5484: "Inserire una descrizione della regola downlink",
    5485: "Errore dispositivo %d!! Il Device EUI deve avere 8 byte (16 caratteri)",
    5486: "Errore dispositivo %d!! Il Device EUI deve contenere solo caratteri validi (0..9 e A..F)",
    5487: "Errore dispositivo %d!! Il Join EUI deve avere 8 byte (16 caratteri)",
    5488: "Errore dispositivo %d!! Il Join EUI deve contenere solo caratteri validi (0..9 e A..F)",
    5489: "Errore dispositivo %d!! Il metodo di attivazione deve essere selezionato",
    5490: "Errore dispositivo %d!! La Network Session Key deve avere 16 byte (32 caratteri)",
    5491: "Errore dispositivo %d!! La Network Session Key deve contenere solo caratteri validi (0..9 e A..F)",
    5492: "Errore dispositivo %d!! L'Application Session Key deve avere 16 byte (32 caratteri)",
    5493: "Errore dispositivo %d!! L'Application Session Key deve contenere solo caratteri validi (0..9 e A..F)",
    5494: "Errore dispositivo %d!! L'Application Key deve avere 16 byte (32 caratteri)",
    5495: "Errore dispositivo %d!! L'Application Key deve contenere solo caratteri validi (0..9 e A..F)",
    5496: "Errore dispositivo %d!! L'indirizzo del dispositivo deve avere 4 byte (8 caratteri)",
    5497: "Errore dispositivo %d!! La scadenza diag. deve essere compresa tra 0 e 4294967295 millisecondi",
    5498: "Errore dispositivo %d, regola UpLink %d!! La porta deve essere compresa tra 0 e 65535",
    5499: "Errore dispositivo %d, regola UpLink %d!! Inizio test deve essere un valore numerico valido",
}

ORDINALS = ["primo", "secondo", "terzo", "quarto"]

# The "Insert n-th byte of ..." hints of the address fields.
for first, what in [(416, "del DNS primario"), (421, "del DNS secondario"), (427, "dell'indirizzo IP"),
                    (432, "della subnet mask"), (438, "del gateway predefinito"),
                    (1621, "dell'indirizzo IP")]:
    for k, ordinal in enumerate(ORDINALS):
        IT[first + k] = f"Inserire il {ordinal} byte {what}"

# The range messages of the address fields: (first entry, prefix, field, feminine).
RANGES = [
    (1051, "Errore DNS primario!!", "DNS", False),
    (1055, "Errore DNS secondario!!", "DNS", False),
    (1142, "Errore Ethernet!!", "Indirizzo IP", False),
    (1146, "Errore Ethernet!!", "Subnet mask", True),
    (1150, "Errore Ethernet!!", "IP GATEWAY", False),
    (1184, "Errore WiFi!!", "Indirizzo IP", False),
    (1188, "Errore WiFi!!", "Subnet mask", True),
    (1192, "Errore WiFi!!", "Gateway", False),
    (1196, "Errore WiFi!!", "Primo indirizzo IP DHCP", False),
    (1200, "Errore WiFi!!", "Subnet mask DHCP", True),
]
for slot, first in ((1, 1205), (2, 1217)):
    prefix = f"Errore WiFi - Indirizzo IP {slot} !!"
    RANGES += [(first, prefix, "Indirizzo IP", False), (first + 4, prefix, "Subnet mask", True),
               (first + 8, prefix, "Gateway", False)]
for first, prefix, field, feminine in RANGES:
    for k in range(4):
        agreement = "compresa" if feminine else "compreso"
        IT[first + k] = f"{prefix} {field} {k + 1} deve essere {agreement} tra 0 e 255"


# The translations of the program's own texts (entries from 5600 on) live in one file per feature
# in resources/italiano.d/, lines "STRnnnn = testo" (a text whose end blanks matter framed with the
# pilcrow, as in English.lng), so that features never edit the same lines.
for extra_file in sorted((ROOT / "resources" / "italiano.d").glob("*.lng")):
    for raw in extra_file.read_text(encoding="utf-8-sig").splitlines():
        line = raw.strip()
        if not line or line.startswith("/#/"):
            continue
        m = re.match(r"STR(\d+) =(.*)$", line)
        if not m:
            sys.exit(f"{extra_file.name}: not an entry line: {line!r}")
        text = m.group(2).strip()
        if text.startswith(PILCROW) and text.endswith(PILCROW) and len(text) >= 2:
            text = text[1:-1]
        number = int(m.group(1))
        if number in IT:
            sys.exit(f"{extra_file.name}: STR{number} is translated twice")
        IT[number] = text


def english_entries():
    """The English entries below MAX_INDEX, as (number, text) with the pilcrow framing removed."""
    entries = []
    for raw in ENGLISH.read_text(encoding="utf-8-sig").splitlines():
        line = raw.strip()
        m = re.match(r"STR(\d+) =(.*)$", line)
        if not m:
            continue
        number, text = int(m.group(1)), m.group(2).strip()
        if MAX_INDEX <= number < OWN_FIRST or not text:
            continue
        if text.startswith(PILCROW):
            text = text[1:]
        if PILCROW in text:
            text = text[: text.index(PILCROW)]
        if text.strip():
            entries.append((number, text))
    return entries


def frame(text):
    return PILCROW + text + PILCROW if text != text.strip() else text


def main():
    problems = []
    entries = english_entries()
    numbers = {n for n, _ in entries}
    for extra in sorted(set(IT) - numbers):
        problems.append(f"STR{extra}: translated, but the English entry is blank or not replaceable")
    lines = ["/#/ Italiano: testi dell'interfaccia in italiano.",
             "/#/ I testi i cui spazi iniziali o finali contano sono racchiusi tra ¶.",
             "/#/ Le voci da 5500 a 5599 restano in inglese.", ""]
    for number, english in entries:
        italian = IT.get(number)
        if italian is None:
            problems.append(f"STR{number}: no translation for {english!r}")
            continue
        if italian.count("%d") != english.count("%d"):
            problems.append(f"STR{number}: the %d count differs from {english!r}")
        if (english[:1] == " ") != (italian[:1] == " ") or (english[-1:] == " ") != (italian[-1:] == " "):
            problems.append(f"STR{number}: the end blanks differ from {english!r}")
        if "\n" in italian or "\r" in italian or "/#/" in italian or PILCROW in italian:
            problems.append(f"STR{number}: a line break, comment mark or pilcrow inside the text")
        lines.append(f"STR{number} = {frame(italian)}")
    if problems:
        sys.exit("\n".join(problems))
    OUTPUT.write_bytes(b"\xef\xbb\xbf" + ("\n".join(lines) + "\n").encode("utf-8"))
    print(f"{OUTPUT}: {len(entries)} entries")


if __name__ == "__main__":
    main()
