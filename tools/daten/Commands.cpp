/*
 * Runs the kinemo-daten command line and returns its exit code. run sorts the arguments into
 * options and words, checks the call, then dispatches to zeigen, export, import or pruefen. Each
 * command reads the folder through readFiles, or writes it through writeFiles. A FileError thrown
 * anywhere inside a command is printed and becomes exit code 2.
 */
#include "Commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

#include "Checks.h"
#include "Csv.h"
#include "Folder.h"
#include "store/FileIo.h"
#include "state/Version.h"
#include "store/Store.h"

namespace kinemo::daten {
namespace {

// Exit codes as listed in kUsage: 0 done, 1 findings, bad table or running Kinemo, 2 bad call or
// unreadable or unwritable file.
constexpr int kDone = 0;
constexpr int kDataFault = 1;
constexpr int kCallFault = 2;

constexpr const char* kUsage =
    "Aufruf: kinemo-daten BEFEHL ORDNER [DATEI.csv] [OPTIONEN]\n"
    "\n"
    "Zeigt, exportiert, importiert und prüft das eingerichtete Programm einer\n"
    "Kinemo-Zelle. ORDNER ist der Ordner des CAD-Dokuments, der den Ordner \"data\"\n"
    "enthält.\n"
    "\n"
    "Befehle:\n"
    "  zeigen ORDNER              Positionen, vorhandene, fehlende und zu kurze\n"
    "                             Positionsdateien, Achseinstellungen,\n"
    "                             Beschriftungen und alle Posen; Werte außerhalb\n"
    "                             des Bereichs sind mit * markiert.\n"
    "  export ORDNER [DATEI.csv]  Das Programm als CSV-Tabelle (ohne DATEI auf die\n"
    "                             Standardausgabe): eine Zeile je Position, die\n"
    "                             Spalten A1 bis F10, Beschriftungen, Einstellungen\n"
    "                             und Positionszahl als benannte Zeilen darüber.\n"
    "  import ORDNER DATEI.csv    Das Programm aus der CSV-Tabelle (\"-\":\n"
    "                             Standardeingabe) in die Zelle schreiben. Die\n"
    "                             Tabelle wird zuerst ganz geprüft; bei einem\n"
    "                             Fehler wird nichts geschrieben. Verweigert,\n"
    "                             solange Kinemo mit ORDNER arbeitet.\n"
    "  pruefen ORDNER             Dateilängen, Positionszahl, Einstellungen und\n"
    "                             Posen prüfen: je Befund eine Zeile.\n"
    "\n"
    "Optionen:\n"
    "  --semikolon    (export) \";\" statt \",\" als Trennzeichen, für deutsch\n"
    "                 eingestellte Tabellenkalkulationen\n"
    "  --bom          (export) UTF-8 mit Byte-Order-Mark, damit\n"
    "                 Tabellenkalkulationen Umlaute richtig lesen\n"
    "  -h, --help     diese Hilfe\n"
    "  -v, --version  die Version\n"
    "\n"
    "Rückgabewert: 0 erledigt (pruefen: kein Befund), 1 Befunde, eine fehlerhafte\n"
    "Tabelle oder ein laufendes Kinemo, 2 falscher Aufruf oder eine Datei, die\n"
    "nicht gelesen oder geschrieben werden kann.\n";

int usage(std::ostream& err, const std::string& why) {
    err << "kinemo-daten: " << why << "\n"
        << "\"kinemo-daten --help\" zeigt den Aufruf.\n";
    return kCallFault;
}

// The CSV file to import, read whole up to its cap; "-" is standard input.
std::string readCsvFile(const std::string& path) {
    int fd = STDIN_FILENO;
    if (path != "-") {
        // O_NONBLOCK keeps open from waiting on a FIFO or device; fstat then rejects anything that
        // is not a regular file.
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0)
            throw FileError("Die Datei \"" + path +
                            "\" kann nicht gelesen werden: " + store::causeText(errno) + ".");
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            throw FileError("Die Datei \"" + path +
                            "\" kann nicht gelesen werden: sie ist keine gewöhnliche Datei.");
        }
    }
    std::string text;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // A read interrupted by a signal is retried.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
        // Reading stops after the first read that takes the text past kMaxCsvBytes, so the text
        // may exceed the cap by up to one buffer.
        if (text.size() > kMaxCsvBytes) break;
    }
    if (fd != STDIN_FILENO) ::close(fd);
    return text;
}

int zeigen(const std::string& folder, std::ostream& out) {
    out << overview(folder, readFiles(folder));
    return kDone;
}

int pruefen(const std::string& folder, std::ostream& out) {
    const auto found = findings(readFiles(folder));
    for (const auto& line : found) out << line << "\n";
    // Any finding makes pruefen return 1, even though it printed successfully.
    return found.empty() ? kDone : kDataFault;
}

int exportCsv(const std::string& folder, const std::string& file, const CsvStyle& style,
              std::ostream& out, std::ostream& err) {
    std::vector<std::string> notes;
    const std::string csv = toCsv(programOf(readFiles(folder), notes), style);
    // Notes about data programOf could not take go to the error stream, so stdout stays pure CSV.
    for (const auto& n : notes) err << "Hinweis: " << n << "\n";
    // An omitted file (empty string from run) or "-" writes to standard output.
    if (file.empty() || file == "-") {
        out << csv;
    } else {
        store::replaceWhole(file, csv);
    }
    return kDone;
}

int importCsv(const std::string& folder, const std::string& file, std::ostream& err) {
    struct stat st {};
    // A missing folder counts as a call fault (2), while a busy folder or bad table counts as 1.
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        err << "Der Ordner \"" << folder << "\" fehlt.\n";
        return kCallFault;
    }
    // The busy check comes before the CSV is read, so standard input is not consumed when the
    // import is refused.
    if (const std::string busy = kinemoAtWork(folder); !busy.empty()) {
        err << busy << "\n";
        return kDataFault;
    }
    Program program;
    try {
        // fromCsv parses the whole table before anything is written; a CsvError therefore leaves
        // the folder untouched. A FileError from readCsvFile passes on to run.
        program = fromCsv(readCsvFile(file));
    } catch (const CsvError& e) {
        err << (file == "-" ? std::string("Standardeingabe") : "\"" + file + "\"") << ", "
            << e.what() << "\nNichts wurde geschrieben.\n";
        return kDataFault;
    }
    writeFiles(folder, filesOf(program));
    return kDone;
}

}  // namespace

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::vector<std::string> words;
    CsvStyle style;
    for (const auto& a : args) {
        // Help and version answer as soon as they are met. Arguments after them are never checked,
        // while an unknown option earlier still fails.
        if (a == "-h" || a == "--help") {
            out << kUsage;
            return kDone;
        }
        if (a == "-v" || a == "--version") {
            out << "kinemo-daten " << kVersion << "\n";
            return kDone;
        }
        if (a == "--semikolon") {
            style.separator = ';';
        } else if (a == "--bom") {
            style.byteOrderMark = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return usage(err, "unbekannte Option \"" + a + "\".");
        } else {
            words.push_back(a);
        }
    }
    if (words.empty()) return usage(err, "kein Befehl angegeben.");
    const std::string& command = words[0];
    // export and import take an optional or required file as a third word; the other commands take
    // only the folder.
    const std::size_t most = command == "export" || command == "import" ? 3 : 2;
    if (command != "zeigen" && command != "export" && command != "import" && command != "pruefen")
        return usage(err, "unbekannter Befehl \"" + command + "\".");
    if (words.size() < 2) return usage(err, "ORDNER fehlt.");
    if (command == "import" && words.size() < 3) return usage(err, "DATEI.csv fehlt.");
    if (words.size() > most) return usage(err, "zu viele Angaben.");
    // For example, "pruefen ORDNER --bom" is refused with code 2.
    if ((style.separator != ',' || style.byteOrderMark) && command != "export")
        return usage(err, "--semikolon und --bom gelten nur für export.");

    try {
        if (command == "zeigen") return zeigen(words[1], out);
        if (command == "pruefen") return pruefen(words[1], out);
        if (command == "export")
            return exportCsv(words[1], words.size() > 2 ? words[2] : "", style, out, err);
        return importCsv(words[1], words[2], err);
    } catch (const FileError& e) {
        err << e.what() << "\n";
        return kCallFault;
    }
}

}  // namespace kinemo::daten
