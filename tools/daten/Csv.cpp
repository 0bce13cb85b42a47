/*
 * Converts a Program to and from the CSV table described in Csv.h. Export builds the rows with
 * Writer, which quotes each field and joins the fields with the chosen separator. Import splits
 * the text into numbered Records with splitRecords, checks the header and the seven named rows,
 * then turns runs of cells into Held values through heldFrom, so every file's values are read the
 * same way. Every check throws CsvError at once through fault, whose message names the 1-based row
 * and, where known, the column via columnName. The row and column limits are enforced while
 * splitting, before any value is parsed.
 */
#include "Csv.h"

#include <set>

#include "motion/Playback.h"
#include "state/Failure.h"
#include "store/Cp1252.h"

namespace kinemo::daten {
namespace {

// Column 0 holds the row name or position number, columns 1 to kLabelCount hold the axes in robot
// order, and the last column holds the missing-file marker; a column index c in 1..kLabelCount is
// axis c - 1.
constexpr std::size_t kColumns = 2 + kLabelCount;  // name or number, sixty axes, missing files
constexpr std::size_t kMarkerColumn = kColumns - 1;
constexpr const char* kBom = "\xEF\xBB\xBF";
constexpr int kMaxPositions = 32767;
// The header, the labels, three settings rows, two totals rows, then the positions.
constexpr std::size_t kNamedRows = 1 + 1 + 3 + 2;
// Upper bound on stored records; splitRecords refuses any non-blank row past it.
constexpr std::size_t kMaxRows = kNamedRows + kMaxPositions;

// The named rows, in their order below the header.
constexpr const char* kLabelRow = "Beschriftung";
// These texts are written by toCsv and required verbatim by expectName, so changing one changes
// the file format in both directions.
constexpr const char* kFieldRows[3] = {"Bereich", "Kleiner Schritt", "Großer Schritt"};
constexpr const char* kTotalsRows[2] = {"Positionen gesamt", "Aktuelle Position"};
// In a position row the marker column holds robot letters instead; "ja" belongs only on the labels
// row, the first settings row and the first totals row.
constexpr const char* kMissing = "ja";  // the marker of a single file that does not exist

// Axes are numbered robot by robot: the quotient by kAxisCount picks the robot letter (1-based)
// and the remainder the axis. With ten axes per robot, as the header's A1 to F10 implies, index 13
// gives the second robot's letter followed by 4.
std::string axisName(std::size_t axisIndex) {  // 0..59
    return std::string(1, robotLetter(static_cast<int>(axisIndex / kAxisCount) + 1)) +
           std::to_string(axisIndex % kAxisCount + 1);
}

// Quotes a field when it contains the separator, a quote or a line break, or when it begins or
// ends with a space or tab, which a reader could otherwise trim. Quotes inside are doubled, so a"b
// becomes "a""b", the form splitRecords reads back.
std::string quote(const std::string& field, char sep) {
    const bool blankEdge = !field.empty() && (field.front() == ' ' || field.back() == ' ' ||
                                              field.front() == '\t' || field.back() == '\t');
    if (!blankEdge && field.find_first_of(std::string{sep, '"', '\r', '\n'}) == std::string::npos)
        return field;
    std::string q = "\"";
    for (char c : field) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

// Accumulates the whole CSV text in memory; take hands it over by move, so a Writer serves one
// document only.
class Writer {
public:
    explicit Writer(const CsvStyle& style) : sep_(style.separator) {
        // The byte order mark goes ahead of the header, and fromCsv strips it again before it
        // looks for "Position".
        if (style.byteOrderMark) out_ = kBom;
    }
    void row(const std::vector<std::string>& fields) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i) out_ += sep_;
            out_ += quote(fields[i], sep_);
        }
        out_ += '\n';
    }
    std::string take() { return std::move(out_); }

private:
    char sep_;
    std::string out_;
};

// Every written row has all kColumns fields, which fromCsv demands on reading; unset fields stay
// empty strings.
std::vector<std::string> emptyRow(const std::string& name) {
    std::vector<std::string> r(kColumns);
    r[0] = name;
    return r;
}

// Offset in the settings file's order of robot axis axisIndex (0..59), field k (0..2).
std::size_t settingsOffset(std::size_t axisIndex, std::size_t k) {
    // The settings file holds three values per axis, axis after axis, so axis 2's field 1 sits at
    // offset 7.
    return 3 * axisIndex + k;
}

// --- reading -------------------------------------------------------------------------------

struct Record {
    // Counts every record, blank ones included, as a spreadsheet counts rows; a line break inside
    // a quoted field does not start a new row.
    std::size_t row;  // 1-based, as a spreadsheet counts
    std::vector<std::string> fields;
};

[[noreturn]] void fault(std::size_t row, const std::string& what) {
    throw CsvError("Zeile " + std::to_string(row) + ": " + what);
}

// Declared ahead so the column overload of fault can use it.
std::string place(std::size_t row, std::size_t column);

[[noreturn]] void fault(std::size_t row, std::size_t column, const std::string& what) {
    throw CsvError(place(row, column) + ": " + what);
}

// Splits the text into records field by field, without trimming. A field that starts with a quote
// runs to its closing quote, may hold separators and line breaks, and must be followed by the
// separator or a line end. An unquoted field runs to the separator or line end and may hold no
// quote at all, so a blank before an opening quote makes that quote a fault. A separator at the
// very end of the text still yields a final empty field.
std::vector<Record> splitRecords(std::string_view text, char sep) {
    std::vector<Record> records;
    std::size_t i = 0;
    std::size_t row = 0;
    while (i < text.size()) {
        Record rec{++row, {}};
        std::string field;
        bool ended = false;
        while (!ended) {
            if (i < text.size() && text[i] == '"') {
                ++i;
                for (;;) {
                    if (i >= text.size())
                        fault(rec.row, rec.fields.size(),
                              "Anführungszeichen "
                              "wird bis zum Ende der Datei nicht geschlossen.");
                    if (text[i] == '"') {
                        // A doubled quote inside a quoted field is a literal quote, not the end of
                        // the field.
                        if (i + 1 < text.size() && text[i + 1] == '"') {
                            field += '"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    field += text[i++];
                }
                if (i < text.size() && text[i] != sep && text[i] != '\r' && text[i] != '\n')
                    fault(rec.row, rec.fields.size(),
                          "nach dem schließenden Anführungszeichen folgt \"" +
                              std::string(1, text[i]) + "\" statt des Trennzeichens.");
            } else {
                while (i < text.size() && text[i] != sep && text[i] != '\r' && text[i] != '\n') {
                    if (text[i] == '"')
                        fault(rec.row, rec.fields.size(),
                              "\"" + field +
                                  "\": ein Anführungszeichen mitten im Feld; Felder "
                                  "mit Anführungszeichen stehen ganz in Anführungszeichen.");
                    field += text[i++];
                }
            }
            // The field count is checked after each push, so the fault fires on the first field
            // past kColumns.
            rec.fields.push_back(std::move(field));
            field.clear();
            // Told at once: a line of a million separators must not become a million fields.
            if (rec.fields.size() > kColumns)
                fault(rec.row, "sie hat mehr als " + std::to_string(kColumns) + " Spalten.");
            if (i < text.size() && text[i] == sep) {
                ++i;
                continue;
            }
            // End of the record: CR LF, LF, a lone CR, or the end of the text.
            if (i < text.size() && text[i] == '\r') ++i;
            if (i < text.size() && text[i] == '\n') ++i;
            ended = true;
        }
        // Nor may a million short lines become a million rows: blank lines beyond the last
        // possible row are kept only as a count, and a row beyond it is refused at once.
        const bool blank = rec.fields.size() == 1 && rec.fields[0].empty();
        // Once the cap is reached, blank lines are dropped while their row numbers still advance,
        // and the first non-blank line faults with the position limit.
        if (records.size() >= kMaxRows) {
            if (!blank)
                fault(rec.row, "mehr als " + std::to_string(kMaxPositions) + " Positionen.");
            continue;
        }
        records.push_back(std::move(rec));
    }
    // Blank lines at the end are no rows.
    while (!records.empty() && records.back().fields.size() == 1 &&
           records.back().fields[0].empty())
        records.pop_back();
    // A blank line in the middle stays a record of one empty field, which fromCsv's column check
    // later refuses.
    return records;
}

bool isBlankText(const std::string& s) {
    // True for the empty string too. heldFrom treats blank cells as empty, while some other checks
    // test for the empty string itself.
    return s.find_first_not_of(" \t") == std::string::npos;
}

std::string place(std::size_t row, std::size_t column) {
    return "Zeile " + std::to_string(row) + ", " + columnName(column);
}

// Whole numbers are read as Kinemo's own position boxes read them, blanks and a sign allowed.
std::int16_t number(const Record& rec, std::size_t column) {
    // parsePositionText's InputError is rethrown as CsvError so that fromCsv raises only one kind
    // of error; the place string names the cell in the message.
    try {
        return motion::parsePositionText(rec.fields[column], place(rec.row, column));
    } catch (const InputError& e) {
        throw CsvError(e.what());
    }
}

std::optional<std::int16_t> wholeNumber(const std::string& text) {
    try {
        // Used for the position number in column 0, where the caller writes its own message, so no
        // place is passed and a failure becomes nullopt.
        return motion::parsePositionText(text, {});
    } catch (const InputError&) {
        return std::nullopt;
    }
}

// Each named row must carry its exact name in column 0.
void expectName(const Record& rec, const char* name) {
    if (rec.fields[0] != name)
        fault(rec.row, 0, "\"" + rec.fields[0] + "\" steht hier, erwartet wird \"" + name + "\".");
}

void expectNoMarker(const Record& rec) {
    if (!rec.fields[kMarkerColumn].empty())
        fault(rec.row, kMarkerColumn,
              "\"" + rec.fields[kMarkerColumn] + "\": in dieser Zeile bleibt das Feld leer.");
}

// The cells of one file in file order, each given as (record, column). The values it holds are
// those up to the first empty cell; a value after an empty cell would leave a hole.
struct Cell {
    const Record* rec;
    std::size_t column;
};

// Builds one file's Held from its cells in file order. The values are the non-blank cells up to
// the first blank one, and blanks after that are allowed, so a short file is written as trailing
// empty cells. A value in a file marked missing faults at that cell. A value after a blank faults
// at the blank and names the later cell: cells 5, blank, 7 fault at the blank. If the file is
// marked missing and every cell is blank, the result has exists false and no values.
Held heldFrom(const std::vector<Cell>& cells, bool missing) {
    Held held;
    held.exists = !missing;
    std::optional<Cell> firstEmpty;
    for (const Cell& c : cells) {
        const std::string& text = c.rec->fields[c.column];
        if (isBlankText(text)) {
            if (!firstEmpty) firstEmpty = c;
            continue;
        }
        if (missing)
            fault(c.rec->row, c.column,
                  "\"" + text + "\" steht in einer Datei, die als fehlend markiert ist.");
        if (firstEmpty)
            fault(firstEmpty->rec->row, firstEmpty->column,
                  "leer, aber ein späterer Wert derselben Datei ist angegeben (Zeile " +
                      std::to_string(c.rec->row) + ", " + columnName(c.column) +
                      "); leer bleiben darf nur der Schluss einer Datei.");
        held.values.push_back(number(*c.rec, c.column));
    }
    return held;
}

// Only an empty marker or exactly "ja" is accepted; fault does not return, so no value is needed
// after it.
bool markerSaysMissing(const Record& rec) {
    const std::string& m = rec.fields[kMarkerColumn];
    if (m.empty()) return false;
    if (m == kMissing) return true;
    fault(rec.row, kMarkerColumn,
          "\"" + m + "\": hier steht \"" + kMissing + "\", wenn die Datei fehlt, sonst nichts.");
}

// Returns the first character whose conversion to Windows-1252 and back does not give the same
// bytes, or an empty string when every character does. Each character's length comes from its
// UTF-8 lead byte. A byte that leads no sequence, such as a stray continuation byte, is tried on
// its own, and substr shortens a sequence that is cut off at the end of the text.
std::string firstUnstorable(const std::string& utf8) {
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        const std::size_t n = b < 0x80             ? 1
                              : (b & 0xE0) == 0xC0 ? 2
                              : (b & 0xF0) == 0xE0 ? 3
                              : (b & 0xF8) == 0xF0 ? 4
                                                   : 1;
        const std::string one = utf8.substr(i, n);
        if (store::fromCp1252(store::toCp1252(one)) != one) return one;
        i += n;
    }
    return {};
}

Labels labelsFrom(const Record& rec) {
    Labels labels;
    for (std::size_t a = 0; a < kLabelCount; ++a) {
        const std::string& text = rec.fields[1 + a];
        // A quoted cell may carry a line break, but a label may not.
        if (text.find_first_of("\r\n") != std::string::npos)
            fault(rec.row, 1 + a,
                  "\"" + text +
                      "\": eine Beschriftung ist eine Zeile ohne "
                      "Zeilenumbruch.");
        const std::string bad = firstUnstorable(text);
        if (!bad.empty())
            fault(rec.row, 1 + a,
                  "\"" + text + "\": das Zeichen \"" + bad +
                      "\" kann die Beschriftungsdatei (Windows-1252) nicht "
                      "aufnehmen.");
        labels[a] = text;
    }
    return labels;
}

// Reads a position row's marker as robot letters separated by spaces or tabs, so "A  C" gives {1,
// 3}. A token that robotNumber maps to 0 faults, and so does a robot named twice.
std::set<int> missingRobots(const Record& rec) {
    std::set<int> robots;
    const std::string& m = rec.fields[kMarkerColumn];
    std::size_t i = 0;
    while (i < m.size()) {
        if (m[i] == ' ' || m[i] == '\t') {
            ++i;
            continue;
        }
        std::size_t end = m.find_first_of(" \t", i);
        if (end == std::string::npos) end = m.size();
        const std::string letter = m.substr(i, end - i);
        const int r = robotNumber(letter);
        if (r == 0)
            fault(rec.row, kMarkerColumn,
                  "\"" + m + "\": \"" + letter +
                      "\" ist kein Roboter; hier stehen die Buchstaben "
                      "A bis F der Roboter ohne Positionsdatei, durch Leerzeichen getrennt.");
        if (!robots.insert(r).second)
            fault(rec.row, kMarkerColumn, "\"" + m + "\": Roboter " + letter + " steht doppelt.");
        i = end;
    }
    return robots;
}

}  // namespace

// Column 0 and the marker column are named by their role. Indexes past the marker, which only an
// overlong row reaches, get the number alone, and every other column gets its axis name, so column
// 4 gives "Spalte 5 (A4)".
std::string columnName(std::size_t column) {
    std::string name = "Spalte " + std::to_string(column + 1);
    if (column == 0) return name + " (Position)";
    if (column == kMarkerColumn) return name + " (Datei fehlt)";
    if (column > kMarkerColumn) return name;
    return name + " (" + axisName(column - 1) + ")";
}

// Writes the rows in the order fromCsv expects: header, labels, three settings rows, two totals
// rows, then one row per position in the map's order. A file that does not exist is marked "ja" on
// its first row only, and a value its file does not hold stays an empty cell.
std::string toCsv(const Program& p, const CsvStyle& style) {
    Writer w(style);
    auto header = emptyRow("Position");
    for (std::size_t a = 0; a < kLabelCount; ++a) header[1 + a] = axisName(a);
    header[kMarkerColumn] = "Datei fehlt";
    w.row(header);

    auto labels = emptyRow(kLabelRow);
    if (p.labels) {
        for (std::size_t a = 0; a < kLabelCount; ++a) labels[1 + a] = (*p.labels)[a];
    } else {
        labels[kMarkerColumn] = kMissing;
    }
    w.row(labels);

    for (std::size_t k = 0; k < 3; ++k) {
        auto row = emptyRow(kFieldRows[k]);
        for (std::size_t a = 0; a < kLabelCount; ++a) {
            const std::size_t at = settingsOffset(a, k);
            // Offsets past the end of a short settings file stay empty, and heldFrom reads those
            // back as the end of the file.
            if (at < p.settings.values.size()) row[1 + a] = std::to_string(p.settings.values[at]);
        }
        if (k == 0 && !p.settings.exists) row[kMarkerColumn] = kMissing;
        w.row(row);
    }

    for (std::size_t k = 0; k < 2; ++k) {
        auto row = emptyRow(kTotalsRows[k]);
        // The totals value of row k sits in column 1, which messages call Spalte 2.
        if (k < p.totals.values.size()) row[1] = std::to_string(p.totals.values[k]);
        if (k == 0 && !p.totals.exists) row[kMarkerColumn] = kMissing;
        w.row(row);
    }

    for (const auto& [pos, robots] : p.positions) {
        auto row = emptyRow(std::to_string(pos));
        std::string missing;
        for (std::size_t r = 0; r < robots.size(); ++r) {
            const Held& h = robots[r];
            for (std::size_t a = 0; a < h.values.size(); ++a)
                row[1 + r * kAxisCount + a] = std::to_string(h.values[a]);
            if (!h.exists) {
                if (!missing.empty()) missing += ' ';
                // Letters are joined with single spaces, a form missingRobots reads back.
                missing += robotLetter(static_cast<int>(r) + 1);
            }
        }
        row[kMarkerColumn] = missing;
        w.row(row);
    }
    return w.take();
}

// Checks the whole text before returning: its size, the header, the column count of every row, the
// header texts, the named rows, and then each position row. The first fault throws CsvError, so no
// partial Program is returned.
Program fromCsv(std::string_view text) {
    if (text.size() > kMaxCsvBytes)
        throw CsvError("Die Datei ist mit mehr als " + std::to_string(kMaxCsvBytes) +
                       " Bytes zu groß für ein Programm.");
    // The BOM is removed before the header check, so the separator is still the ninth character.
    if (text.substr(0, 3) == kBom) text.remove_prefix(3);
    const std::string_view first = text.substr(0, 9);
    if (first.substr(0, 8) != "Position" || first.size() < 9 ||
        (first[8] != ',' && first[8] != ';'))
        fault(1, 0,
              "die Kopfzeile beginnt nicht mit \"Position\" und dem Trennzeichen (\",\" "
              "oder \";\"); ist das eine Datei von \"kinemo-daten export\"?");
    // The ninth character sets the separator for the whole file; splitRecords then reads the
    // header again with it.
    const char sep = first[8];
    const auto records = splitRecords(text, sep);

    // Every row has every column, so that a shifted or cut row cannot pass for short files.
    for (const Record& rec : records) {
        // Runs before any row is indexed, so every later fields[c] access is in range.
        if (rec.fields.size() != kColumns)
            fault(rec.row, "sie hat " + std::to_string(rec.fields.size()) + " statt " +
                               std::to_string(kColumns) + " Spalten.");
    }
    // There is at least one record, because the header check passed on at least nine characters
    // that begin "Position" and a separator.
    const Record& header = records[0];
    for (std::size_t c = 1; c < kColumns; ++c) {
        const std::string want = c == kMarkerColumn ? "Datei fehlt" : axisName(c - 1);
        if (header.fields[c] != want)
            fault(1, c,
                  "\"" + header.fields[c] + "\" steht in der Kopfzeile, erwartet wird \"" + want +
                      "\".");
    }
    // Names the first named row that is absent: with three records it is "Kleiner Schritt", with
    // five "Positionen gesamt".
    if (records.size() < kNamedRows)
        fault(records.size() + 1,
              "die Datei endet vor der Zeile \"" +
                  std::string(records.size() < 2   ? kLabelRow
                              : records.size() < 5 ? kFieldRows[records.size() - 2]
                                                   : kTotalsRows[records.size() - 5]) +
                  "\".");

    Program p;
    const Record& labels = records[1];
    expectName(labels, kLabelRow);
    if (markerSaysMissing(labels)) {
        // A missing labels file must leave every label cell exactly empty; unlike in heldFrom,
        // blanks count as text here.
        for (std::size_t a = 0; a < kLabelCount; ++a)
            if (!labels.fields[1 + a].empty())
                fault(labels.row, 1 + a,
                      "\"" + labels.fields[1 + a] +
                          "\" steht in einer Datei, die als fehlend markiert ist.");
    } else {
        p.labels = labelsFrom(labels);
    }

    // The cells are laid out in settings-file order through settingsOffset, so the three rows
    // interleave into one file. Only the first settings row's marker decides whether that file
    // exists.
    std::vector<Cell> cells(kSettingsValues);
    for (std::size_t k = 0; k < 3; ++k) {
        const Record& rec = records[2 + k];
        expectName(rec, kFieldRows[k]);
        if (k > 0) expectNoMarker(rec);
        for (std::size_t a = 0; a < kLabelCount; ++a) cells[settingsOffset(a, k)] = {&rec, 1 + a};
    }
    p.settings = heldFrom(cells, markerSaysMissing(records[2]));

    std::vector<Cell> totals;
    for (std::size_t k = 0; k < 2; ++k) {
        const Record& rec = records[5 + k];
        expectName(rec, kTotalsRows[k]);
        if (k > 0) expectNoMarker(rec);
        // Only column index 1 may hold a total; every other column up to the marker must be empty.
        for (std::size_t c = 2; c < kMarkerColumn; ++c)
            if (!rec.fields[c].empty())
                fault(rec.row, c,
                      "\"" + rec.fields[c] +
                          "\": hier gehört kein Wert hin; die "
                          "Zahl steht in Spalte 2.");
        totals.push_back({&rec, 1});
    }
    p.totals = heldFrom(totals, markerSaysMissing(records[5]));

    // Cannot underflow, because the row count was checked above.
    const std::size_t positionRows = records.size() - kNamedRows;
    if (positionRows == 0)
        fault(records.size() + 1, "die Datei enthält keine Position; nach der Zeile \"" +
                                      std::string(kTotalsRows[1]) +
                                      "\" folgt eine Zeile je Position.");
    std::optional<std::int16_t> previous;
    for (std::size_t i = kNamedRows; i < records.size(); ++i) {
        const Record& rec = records[i];
        const auto pos = wholeNumber(rec.fields[0]);
        if (!pos)
            fault(rec.row, 0,
                  "\"" + rec.fields[0] +
                      "\" ist keine Positionsnummer (eine ganze "
                      "Zahl von -32768 bis 32767).");
        // Positions must rise strictly, which also rules out duplicates; two rows with the same
        // number would otherwise merge in the map.
        if (previous && *pos <= *previous)
            fault(rec.row, 0,
                  "Position " + std::to_string(*pos) + " folgt auf Position " +
                      std::to_string(*previous) +
                      "; die Positionen stehen aufsteigend, jede einmal.");
        previous = pos;
        const auto missing = missingRobots(rec);
        // Each robot's kAxisCount cells follow one another, robot 1 first. A robot listed in the
        // marker must have all its cells blank.
        auto& row = p.positions[*pos];
        for (int r = 1; r <= kRobotCount; ++r) {
            std::vector<Cell> pose;
            for (std::size_t a = 0; a < kAxisCount; ++a)
                pose.push_back({&rec, 1 + static_cast<std::size_t>(r - 1) * kAxisCount + a});
            row[static_cast<std::size_t>(r - 1)] = heldFrom(pose, missing.count(r) > 0);
        }
    }
    return p;
}

}  // namespace kinemo::daten
