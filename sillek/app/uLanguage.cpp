/*
 * Turns a numeric text key into an English, German or French string from a fixed table compiled
 * into the program. A lookup finds the row by binary search, then one shared language setting
 * picks the column, so a language change affects later lookups but not strings already handed out.
 * Texts outside ASCII are UTF-8 written as hex escapes; a literal is split after an escape when
 * the next letter is also a hex digit, since that letter would otherwise be read as part of the
 * escape.
 */
#include "sillek/app/uLanguage.h"

#include <algorithm>
#include <array>
#include <atomic>

namespace sillek {

namespace {

// Rows sorted by key. Two-line texts carry "\r\n" between their lines.
constexpr TLanguageRes kRows[] = {
    {64672, "The WiFi or BLE module is still active !\r\nPlease deactivate this module first !",
     "Das WLAN- oder BLE-Modul ist noch aktiv !\r\nBitte deaktivieren Sie zuerst dieses Modul !",
     "Le module WiFi ou BLE est encore actif !\r\nVeuillez d\xE2\x80\x99" "abord d\xC3\xA9sactiver ce module !"},
    {64673,
     "A change of the external sensors must be registered first in the logger!\r\nPlease proceed according the "
     "brief instructions.",
     "Eine \xC3\x84nderung der externen Sensoren muss zuerst im Logger angemeldet werden!\r\nBitte gehen Sie nach "
     "der Kurzanleitung vor.",
     "Un changement des capteurs externes doit d\xE2\x80\x99" "abord \xC3\xAAtre enregistr\xC3\xA9 dans "
     "l\xE2\x80\x99" "enregistreur !\r\nVeuillez proc\xC3\xA9" "der selon le guide rapide."},
    {64674, "The data recording cannot be started!", "Die Datenaufzeichnung kann nicht gestartet werden!",
     "L\xE2\x80\x99" "enregistrement des donn\xC3\xA9" "es ne peut pas \xC3\xAAtre d\xC3\xA9marr\xC3\xA9 !"},
    {64688, "The ZUV is reporting an exception!", "Der ZUV meldet eine Ausnahme!",
     "Le ZUV signale une exception !"},
    {64689, "The ZUV is not initialised !", "Der ZUV ist nicht initialisiert !", "Le ZUV n\xE2\x80\x99" "est pas initialis\xC3\xA9 !"},
    {64690, "The ZUV doesn't know the requested function !", "Der ZUV kennt die angeforderte Funktion nicht !",
     "Le ZUV ne conna\xC3\xAEt pas la fonction demand\xC3\xA9" "e !"},
    {64691, "The base module of the ZUV is not available !", "Das Basismodul des ZUV ist nicht vorhanden !",
     "Le module de base du ZUV n\xE2\x80\x99" "est pas disponible !"},
    {64692, "The ZUV could not answer yet !", "Der ZUV konnte noch nicht antworten !",
     "Le ZUV n\xE2\x80\x99" "a pas encore pu r\xC3\xA9pondre !"},
    {64693, "The ZUV received wrong parameters !", "Der ZUV hat falsche Parameter erhalten !",
     "Le ZUV a re\xC3\xA7u des param\xC3\xA8tres erron\xC3\xA9s !"},
    {64694, "The ZUV is reporting an unknown exception !", "Der ZUV meldet eine unbekannte Ausnahme !",
     "Le ZUV signale une exception inconnue !"},
    {64695, "No records available!", "Keine Aufzeichnungen vorhanden!", "Aucun enregistrement disponible !"},
    {64697, "The ZUV is in configuration mode.\r\nPlease turn off the ZUV and turn it on again.",
     "Der ZUV ist im Konfigurationsmodus.\r\nBitte schalten Sie den ZUV aus und wieder ein.",
     "Le ZUV est en mode de configuration.\r\nVeuillez \xC3\xA9teindre le ZUV puis le rallumer."},
    {64698, "Unknown module version!\r\nPlease install updated ZUV software.",
     "Unbekannte Modulversion!\r\nBitte installieren Sie eine aktuelle ZUV-Software.",
     "Version de module inconnue !\r\nVeuillez installer un logiciel ZUV \xC3\xA0 jour."},
    {64699, "Wrong password !\r\nPlease try it again.", "Falsches Passwort !\r\nBitte versuchen Sie es erneut.",
     "Mot de passe erron\xC3\xA9 !\r\nVeuillez r\xC3\xA9" "essayer."},
    {64700, "No valve tester can be detected !", "Es wurde kein Ventiltester erkannt !",
     "Aucun testeur de vanne d\xC3\xA9tect\xC3\xA9 !"},
    {64701, "Error during formatting !", "Fehler beim Formatieren !", "Erreur lors du formatage !"},
    {64702, "ZUV has other serial number !\r\nPlease read ZUV first !",
     "ZUV hat eine andere Seriennummer !\r\nBitte lesen Sie zuerst den ZUV !",
     "Le ZUV a un autre num\xC3\xA9ro de s\xC3\xA9rie !\r\nVeuillez d\xE2\x80\x99" "abord lire le ZUV !"},
    {64703, "ZUV has an other structure !\r\nPlease read ZUV first !",
     "ZUV hat eine andere Struktur !\r\nBitte lesen Sie zuerst den ZUV !",
     "Le ZUV a une autre structure !\r\nVeuillez d\xE2\x80\x99" "abord lire le ZUV !"},
    {64712, "Fatal Exception %d has occurred!", "Es ist die Exception %d aufgetreten !",
     "L\xE2\x80\x99" "exception fatale %d s\xE2\x80\x99" "est produite !"},
    {64713, "Cannot open serial port !", "Kann serielle Schnittstelle nicht \xC3\xB6" "ffnen !",
     "Impossible d\xE2\x80\x99ouvrir le port s\xC3\xA9rie !"},
    {64714, "Abort by user", "Abbruch durch Anwender", "Annulation par utilisateur"},
    {64715, "Unknown command", "Unbekannter Befehl", "Commande inconnue"},
    {64716, "Error when reading/writing to serial port!", "Fehler beim Lesen/Schreiben der seriellen Schnittstelle!",
     "Erreur de lecture/\xC3\xA9" "criture sur le port s\xC3\xA9rie !"},
    {64717, "No modules available !", "Keine Module vorhanden !", "Aucun module disponible !"},
    {64718, "Record is active!\r\nPlease close record first.",
     "Aufzeichnung ist aktiv!\r\nBitte beenden Sie zuerst die Aufzeichnung.",
     "L\xE2\x80\x99" "enregistrement est actif !\r\nVeuillez d\xE2\x80\x99" "abord arr\xC3\xAAter l\xE2\x80\x99"
     "enregistrement."},
    {64719, "During readout a record has been started.\r\nThe read data is possibly not valid !",
     "W\xC3\xA4hrend des Auslesens wurde eine Aufzeichnung gestartet.\r\nDie gelesenen Daten sind "
     "m\xC3\xB6glicherweise ung\xC3\xBCltig !",
     "Un enregistrement a \xC3\xA9t\xC3\xA9 d\xC3\xA9marr\xC3\xA9 pendant la lecture.\r\nLes donn\xC3\xA9" "es lues "
     "ne sont peut-\xC3\xAAtre pas valides !"},
};

// Starts at -1, which is none of the three language values, so a caller can tell that no choice
// has been made yet. It is atomic, so reading it in one thread while another sets it is no data
// race.
std::atomic<int> gLanguage{-1};

// Returns the row for a key, or null when there is none. The result points into the constant
// table, so it stays valid for the whole run and must not be freed. The search relies on ascending
// keys: a row added out of order could make itself or other rows unfindable without any error.
const TLanguageRes* Find(std::uint16_t key) {
  const auto* end = std::end(kRows);
  const auto* it = std::lower_bound(std::begin(kRows), end, key,
                                    [](const TLanguageRes& r, std::uint16_t k) { return r.Key < k; });
  // The search yields the first row whose key is not below the wanted one, which need not be a
  // match. For 64696 it stops at 64697, so the keys must be compared. For a key above the last
  // row, 64719, it yields the end pointer, which must be ruled out before it is dereferenced.
  return it != end && it->Key == key ? it : nullptr;
}

}  // namespace

int CurrentLanguage() { return gLanguage; }

void SetCurrentLanguage(int language) {
  // Only 0, 1 or 2 is ever stored here: 0 and 2 pass through, while 7 or -1 becomes 1. After the
  // first call the setting therefore cannot return to its initial -1.
  gLanguage = (language == kLangGerman || language == kLangFrench) ? language : kLangEnglish;
}

bool HasLangString(std::uint16_t key) { return Find(key) != nullptr; }

// Gives back the text exactly as the table holds it, line breaks and placeholders included. The
// "%d" in row 64712 is still unfilled, and the error text code puts the number in.
std::string LoadLangString(std::uint16_t key) {
  const TLanguageRes* r = Find(key);
  // An unknown key yields an empty string, the same as a row with an empty text would;
  // HasLangString tells the two apart.
  if (!r) return {};
  switch (gLanguage.load()) {
    case kLangGerman: return r->German;
    case kLangFrench: return r->French;
    // Takes English and also the initial -1, so texts can be loaded before a language is set.
    default: return r->English;
  }
}

}  // namespace sillek
