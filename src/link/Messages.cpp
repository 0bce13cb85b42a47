/*
 * Builds the German fault texts of the link by filling names, cells and causes into fixed
 * sentences; only notRunning varies its sentence, choosing it by the registration name.
 */
#include "link/Messages.h"

#include "link/Link.h"

namespace kinemo::link {

std::string notRunning(const std::string& registration) {
    // The two known names get a sentence naming their kind of application; any other name falls
    // through to the generic text.
    if (registration == kSheetAppName)
        return "Die Tabellenkalkulation (\"" + registration + "\") läuft nicht.";
    if (registration == kCadAppName)
        return "Die CAD-Anwendung (\"" + registration + "\") läuft nicht.";
    return "Die Anwendung \"" + registration + "\" läuft nicht.";
}

std::string noWorkbook(const std::string& workbook) {
    return "Die Arbeitsmappe \"" + workbook + "\" ist in der Tabellenkalkulation nicht geöffnet.";
}

std::string noSheet(const std::string& sheet) {
    // The workbook named here is always kWorkbookName, not one passed in.
    return "Die Arbeitsmappe \"" + std::string(kWorkbookName) + "\" hat kein Tabellenblatt \"" +
           sheet + "\".";
}

std::string noActiveDocument() {
    return "Die CAD-Anwendung hat kein aktives Dokument.";
}

std::string cellOperationFailed(const std::string& op, const std::string& cell,
                                const std::string& cause) {
    // Example: "Lesen", "A1", "Verbindung getrennt" gives "Lesen der Zelle A1 ist fehlgeschlagen:
    // Verbindung getrennt".
    return op + " der Zelle " + cell + " ist fehlgeschlagen: " + cause;
}

std::string linkFailed(const std::string& registration, const std::string& cause) {
    return "Die Verbindung zu \"" + registration + "\" ist gestört: " + cause;
}

std::string commandFailed(std::int32_t command, const std::string& cause) {
    return "Der CAD-Befehl " + std::to_string(command) + " konnte nicht gestartet werden: " + cause;
}

std::string unsafeFolder(const std::string& folder, const std::string& cause) {
    return "Der Ordner \"" + folder + "\" für die laufenden Anwendungen ist nicht sicher: " + cause;
}

}  // namespace kinemo::link
