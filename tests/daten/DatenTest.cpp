/*
 * Tests the kinemo-daten commands (export, import, pruefen, zeigen) by calling run() in process
 * against a fresh temporary document folder. Small helpers read and write raw bytes, encode 16-bit
 * little-endian values, and snapshot everything under data/ as a map from path to bytes, so
 * "nothing was written" becomes equality of two snapshots. Workcell gives each test its own
 * folder; RoundTrip repeats one round trip for each way of planting the folder; RunningKinemo
 * points XDG_RUNTIME_DIR at a private folder and writes, and optionally flocks, kinemo.lock to
 * stand for a running Kinemo. Every faulty table is derived from the demo's own export, one fault
 * at a time.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>

#include "Commands.h"
#include "common/TempDocFolder.h"

namespace kinemo::daten {
namespace {

namespace fs = std::filesystem;
using Tree = std::map<std::string, std::string>;  // path below the folder -> bytes ("/" folders)

// Exit code and the two captured streams of one call.
struct Result {
    int code;
    std::string out, err;
};

// Runs the command with string streams in place of the real outputs, so each test inspects exactly
// what would have been printed.
Result daten(std::vector<std::string> args) {
    std::ostringstream out, err;
    const int code = run(args, out, err);
    return {code, out.str(), err.str()};
}

// A missing or unreadable file gives an empty string, because the failed stream yields an empty
// iterator range; tests that compare bytes rely on that rather than on an exception.
std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Truncates before writing; a path that cannot be opened is silently left alone.
void write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Each value is cut to 16 bits in two's complement and written low byte first, e.g. -2 becomes
// 0xFFFE, bytes FE FF, and 291 becomes 0x0123, bytes 23 01.
std::string le(std::initializer_list<int> values) {
    std::string b;
    for (int v : values) {
        const auto u = static_cast<unsigned>(static_cast<std::uint16_t>(v));
        b += static_cast<char>(u & 0xFF);
        b += static_cast<char>(u >> 8);
    }
    return b;
}

// Everything below root/data, files with their bytes.
Tree tree(const std::string& root) {
    Tree t;
    // A folder without data/ gives an empty tree instead of letting the directory iterator throw.
    if (!fs::exists(root + "/data")) return t;
    for (auto& e : fs::recursive_directory_iterator(root + "/data")) {
        // Keys are relative to the document folder, so they begin with "data/"; the preset filter
        // in the import test depends on that.
        const std::string rel = fs::relative(e.path(), root).string();
        // Folders are stored with the marker "/" so that empty folders, and folders the import
        // must create, take part in comparisons.
        t[rel] = e.is_directory() ? "/" : read(e.path().string());
    }
    return t;
}

// The files an export carries: all but the presets and the copy files.
Tree programFiles(const std::string& root) {
    Tree t = tree(root);
    for (auto it = t.begin(); it != t.end();) {
        const std::string name = fs::path(it->first).filename().string();
        // Kept are folders, the totals, settings and label files, and names starting with
        // "Position" that do not contain "Copy", so PositionCopyC.dat is dropped.
        const bool carried =
            it->second == "/" || name == "Gesamt.dat" || name == "Einstellen1.dat" ||
            name == "Info.dat" ||
            (name.rfind("Position", 0) == 0 && name.find("Copy") == std::string::npos);
        // erase returns the following element, so the loop advances in both branches without
        // skipping.
        it = carried ? std::next(it) : t.erase(it);
    }
    return t;
}

// The target already has data/A..F from TempDocFolder; those folders are merged into and any
// existing file is replaced.
void copyDemo(const std::string& root) {
    fs::copy(KINEMO_DEMO_WORKCELL "/data", root + "/data",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

// Fixture holding one temporary document folder per test, with shortcuts for paths below data/ and
// for a checked export.
class Workcell : public ::testing::Test {
protected:
    std::string data(const std::string& rel) const { return root + "/data/" + rel; }
    void copyDemo() { daten::copyDemo(root); }
    // Fails the test unless export exits with 0; returns standard output, which is the CSV table.
    std::string exportCsv(std::vector<std::string> options = {}) {
        std::vector<std::string> args{"export", root};
        args.insert(args.end(), options.begin(), options.end());
        const Result r = daten(args);
        EXPECT_EQ(r.code, 0) << r.err;
        return r.out;
    }

    // Declared before root, since root is initialised from it and members are initialised in
    // declaration order.
    testing::TempDocFolder folder{"kinemo-daten"};
    const std::string root = folder.root();
};

// A workcell with everything a real one may hold besides Kinemo's own writes: files missing
// and short, negative and extreme values, positions beyond the count, labels in every corner of
// Windows-1252 and with separators, quotes and blanks at their edges.
void plantOddWorkcell(const std::string& root) {
    auto at = [&](const std::string& rel) { return root + "/data/" + rel; };
    // A total of 3 with a negative current position of -2.
    write(at("Gesamt.dat"), le({3, -2}));
    write(at("A/Position1.dat"), le({-32768, 32767, -1, 0, 1, 2, 3, 4, 5, 6}));
    // B/Position1.dat missing.
    write(at("C/Position1.dat"), le({7, -7, 700}));  // short
    write(at("D/Position1.dat"), "");                // empty, as a read leaves it
    write(at("E/Position1.dat"), le({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    write(at("F/Position1.dat"), le({-5, -5, -5, -5, -5, -5, -5, -5, -5, -5}));
    write(at("E/Position2.dat"), le({42}));  // the only file of position 2
    write(at("F/Position7.dat"), le({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));  // beyond the count
    write(at("A/Position-3.dat"), "");  // a negative current position was read once
    std::string settings;
    // Fifty values, 100 bytes, far fewer than the 360 bytes pruefen expects, and many of them
    // negative (i = 0 gives -900).
    for (int i = 0; i < 50; ++i) settings += le({i * 37 - 900});  // short and negative
    write(at("Einstellen1.dat"), settings);
    std::string labels;
    // The first literal is split because a hex escape takes every following hex digit, so
    // "\xF6ffnen" would read as one escape swallowing "ff".
    const char* odd[] = {
        "Greifer \xF6"
        "ffnen",
        "\x80 Kosten \x84z\x93",
        " Rand ",
        "Komma, Semikolon; \"Zitat\"",
        "\x81\x8D\x8F\x90\x9D",
        "\x96\x97 \xDF\xE4\xFC\xC4",
        "\t",
        "=1+2"};
    // Sixty lines each ending in CR LF: the eight odd labels first, the other fifty-two empty.
    for (int i = 0; i < 60; ++i) labels += std::string(i < 8 ? odd[i] : "") + "\r\n";
    write(at("Info.dat"), labels);
    // Carried by nothing, and left alone by an import.
    write(at("C/PositionCopyC.dat"), le({9, 9}));
}

// PrintTo makes gtest show the fixture's name instead of its raw bytes.
struct Fixture {
    const char* name;
    void (*plant)(const std::string& root);
    friend void PrintTo(const Fixture& f, std::ostream* os) { *os << f.name; }
};

class RoundTrip : public Workcell, public ::testing::WithParamInterface<Fixture> {};

// Export, then import into a folder with nothing in it: the same files with the same bytes,
// whichever separator and byte order mark, and the new workcell exports the same table.
TEST_P(RoundTrip, ExportThenImportIntoAnEmptyWorkcellGivesTheSameBytes) {
    // Planted once; the four option sets below each export and re-import the same folder.
    GetParam().plant(root);
    for (const auto& options : std::vector<std::vector<std::string>>{
             {}, {"--semikolon"}, {"--bom", "--semikolon"}, {"--bom"}}) {
        SCOPED_TRACE(::testing::PrintToString(options));
        const std::string csv = exportCsv(options);
        const std::string file = root + "/programm.csv";
        write(file, csv);

        // A new folder with no data/ at all, so the import has to create every folder and file
        // that programFiles compares.
        char name[] = "/tmp/kinemo-leer-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        const std::string empty = name;
        const Result r = daten({"import", empty, file});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(programFiles(empty), programFiles(root));
        // The immediately invoked lambda builds the same export call for the new folder.
        const Result again = daten([&] {
            std::vector<std::string> a{"export", empty};
            a.insert(a.end(), options.begin(), options.end());
            return a;
        }());
        // The second export must match the first byte for byte, under the same options.
        EXPECT_EQ(again.out, csv);
        fs::remove_all(empty);
    }
}

// The third fixture leaves only one short position file in B and no totals, settings or labels.
INSTANTIATE_TEST_SUITE_P(
    Daten, RoundTrip,
    ::testing::Values(Fixture{"Demo", copyDemo}, Fixture{"OddFiles", plantOddWorkcell},
                      Fixture{"NoTotalsSettingsOrLabels",
                              [](const std::string& root) {
                                  write(root + "/data/B/Position4.dat", le({1, 2}));
                              }}),
    [](const auto& info) { return std::string(info.param.name); });

// A 3-byte totals file, a 22-byte position file and a label file of one LF-ended line: export
// still exits 0 and reports each of them on standard error.
TEST_F(Workcell, ExportTellsWhatTheTableCannotCarry) {
    write(data("Gesamt.dat"), le({1}) + "x");
    write(data("A/Position1.dat"), le({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    write(data("Info.dat"), "nur eine Zeile\n");
    const Result r = daten({"export", root});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.err.find("Hinweis: \"Gesamt.dat\" endet mit einem einzelnen Byte"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("Hinweis: \"A/Position1.dat\" hat 22 statt 20 Bytes"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("Hinweis: \"Info.dat\" ist nicht in Kinemos Form"), std::string::npos)
        << r.err;
}

// --- bad tables ------------------------------------------------------------------------------

// The demo's table as rows of fields (it has no quoted field), and back.
using Grid = std::vector<std::vector<std::string>>;
// Splits on every comma with no quote handling, which is enough for a table without quoted fields;
// an empty line gives a row with one empty field.
Grid grid(const std::string& csv) {
    Grid g;
    std::istringstream in(csv);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> row;
        std::size_t start = 0;
        for (;;) {
            const auto comma = line.find(',', start);
            // With no comma left, npos - start as the length takes the rest of the line.
            row.push_back(line.substr(start, comma - start));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        g.push_back(row);
    }
    return g;
}
// Joins the rows back with commas, ending each row with a single LF.
std::string text(const Grid& g) {
    std::string s;
    for (const auto& row : g) {
        for (std::size_t i = 0; i < row.size(); ++i) s += (i ? "," : "") + row[i];
        s += "\n";
    }
    return s;
}

struct BadTable {
    const char* what;
    std::function<void(Grid&)> spoil;  // rows and columns counted from 1 in the messages
    const char* message;
};

TEST_F(Workcell, EveryFaultyTableIsRefusedWithItsPlaceAndNothingIsWritten) {
    copyDemo();
    Grid good = grid(exportCsv());
    // Seventeen rows: the named rows first, then the demo's ten positions from index 7 to 16; each
    // row has 62 fields, the row name, the sixty values A1..F10 and the missing-file marker at
    // index 61.
    ASSERT_EQ(good.size(), 17u);
    // A table that would change the workcell if any of it were written.
    good[6][1] = "2";
    good[16][1] = "171";
    good[2][1] = "341";

    const BadTable cases[] = {
        {"letters", [](Grid& g) { g[8][4] = "abc"; },
         "Zeile 9, Spalte 5 (A4): \"abc\" ist keine ganze Zahl von -32768 bis 32767."},
        {"fraction", [](Grid& g) { g[7][1] = "1.5"; },
         "Zeile 8, Spalte 2 (A1): \"1.5\" ist keine ganze Zahl"},
        {"above 16 bits", [](Grid& g) { g[9][11] = "40000"; },
         "Zeile 10, Spalte 12 (B1): \"40000\" ist keine ganze Zahl"},
        {"below 16 bits", [](Grid& g) { g[3][1] = "-32769"; },
         "Zeile 4, Spalte 2 (A1): \"-32769\" ist keine ganze Zahl"},
        {"hole in a pose", [](Grid& g) { g[7][2] = ""; },
         "Zeile 8, Spalte 3 (A2): leer, aber ein späterer Wert derselben Datei ist angegeben "
         "(Zeile 8, Spalte 4 (A3))"},
        {"hole in the settings", [](Grid& g) { g[3][1] = " "; },
         "Zeile 4, Spalte 2 (A1): leer, aber ein späterer Wert derselben Datei ist angegeben "
         "(Zeile 5, Spalte 2 (A1))"},
        {"header column", [](Grid& g) { g[0][2] = "A3"; },
         "Zeile 1, Spalte 3 (A2): \"A3\" steht in der Kopfzeile, erwartet wird \"A2\"."},
        {"no header", [](Grid& g) { g[0][0] = "Pos"; },
         "Zeile 1, Spalte 1 (Position): die Kopfzeile beginnt nicht mit \"Position\""},
        {"row cut short", [](Grid& g) { g[11].pop_back(); },
         "Zeile 12: sie hat 61 statt 62 Spalten."},
        {"row too long", [](Grid& g) { g[1].push_back("x"); },
         "Zeile 2: sie hat mehr als 62 Spalten."},
        {"a million separators", [](Grid& g) { g[8].resize(1'000'000); },
         "Zeile 9: sie hat mehr als 62 Spalten."},
        {"named row", [](Grid& g) { g[2][0] = "Bereiche"; },
         "Zeile 3, Spalte 1 (Position): \"Bereiche\" steht hier, erwartet wird \"Bereich\"."},
        {"position number", [](Grid& g) { g[7][0] = "eins"; },
         "Zeile 8, Spalte 1 (Position): \"eins\" ist keine Positionsnummer"},
        {"position twice", [](Grid& g) { g[8][0] = "1"; },
         "Zeile 9, Spalte 1 (Position): Position 1 folgt auf Position 1"},
        {"no positions", [](Grid& g) { g.resize(7); }, "Zeile 8: die Datei enthält keine Position"},
        {"named rows missing", [](Grid& g) { g.resize(4); },
         "Zeile 5: die Datei endet vor der Zeile \"Großer Schritt\"."},
        {"no robot", [](Grid& g) { g[7][61] = "G"; },
         "Zeile 8, Spalte 62 (Datei fehlt): \"G\": \"G\" ist kein Roboter"},
        {"robot twice", [](Grid& g) { g[7][61] = "A A"; },
         "Zeile 8, Spalte 62 (Datei fehlt): \"A A\": Roboter A steht doppelt."},
        {"missing file with values", [](Grid& g) { g[7][61] = "A"; },
         "Zeile 8, Spalte 2 (A1): \"170\" steht in einer Datei, die als fehlend markiert ist."},
        {"missing settings with values", [](Grid& g) { g[2][61] = "ja"; },
         "Zeile 3, Spalte 2 (A1): \"341\" steht in einer Datei, die als fehlend markiert ist."},
        {"marker word", [](Grid& g) { g[5][61] = "nein"; },
         "Zeile 6, Spalte 62 (Datei fehlt): \"nein\": hier steht \"ja\", wenn die Datei fehlt"},
        {"marker on a later row", [](Grid& g) { g[3][61] = "ja"; },
         "Zeile 4, Spalte 62 (Datei fehlt): \"ja\": in dieser Zeile bleibt das Feld leer."},
        {"second total", [](Grid& g) { g[5][2] = "5"; },
         "Zeile 6, Spalte 3 (A2): \"5\": hier gehört kein Wert hin"},
        {"label beyond the code page", [](Grid& g) { g[1][1] = "Achse \u2603"; },
         "Zeile 2, Spalte 2 (A1): \"Achse \u2603\": das Zeichen \"\u2603\" kann die "
         "Beschriftungsdatei (Windows-1252) nicht aufnehmen."},
        {"label over two lines", [](Grid& g) { g[1][3] = "\"zwei\nZeilen\""; },
         "Zeile 2, Spalte 4 (A3): \"zwei\nZeilen\": eine Beschriftung ist eine Zeile"},
        {"open quote", [](Grid& g) { g[1][1] = "\"offen"; },
         "Zeile 2, Spalte 2 (A1): Anführungszeichen wird bis zum Ende der Datei nicht "
         "geschlossen."},
        {"quote inside", [](Grid& g) { g[1][1] = "ab\"c"; },
         "Zeile 2, Spalte 2 (A1): \"ab\": ein Anführungszeichen mitten im Feld"},
        {"text after a quote", [](Grid& g) { g[1][1] = "\"ab\"c"; },
         "Zeile 2, Spalte 2 (A1): nach dem schließenden Anführungszeichen folgt \"c\""},
        {"too many positions",
         [](Grid& g) {
             // Keeps position 1's row, then appends 32768 copies of it, one more than the table
             // may hold.
             const auto row = g[7];
             g.resize(7);
             for (int n = 1; n <= 32768; ++n) {
                 g.push_back(row);
                 // Numbers run from -1 up to 32766, one apart; row 8 is index 7, so the last copy,
                 // n = 32768, is row 7 + 32768 = 32775, the row the message names.
                 g.back()[0] = std::to_string(n - 2);
             }
         },
         "Zeile 32775: mehr als 32767 Positionen."},
        {"a million empty lines before a row",
         [](Grid& g) {
             // Indices 7 to 1000005 become empty rows, written as empty lines, and the last index,
             // 1000006, which is row 1000007, gets the row of position 2.
             const auto row = g[8];
             g.resize(1'000'007);
             g.back() = row;
         },
         "Zeile 1000007: mehr als 32767 Positionen."},
    };
    // Taken once; every refused table must leave this snapshot unchanged.
    const Tree before = tree(root);
    for (const BadTable& c : cases) {
        SCOPED_TRACE(c.what);
        Grid g = good;
        c.spoil(g);
        // The bad table lies beside the document folder, so its own file is not part of the
        // snapshot.
        write(root + "/../kinemo-daten-bad.csv", text(g));
        const Result r = daten({"import", root, root + "/../kinemo-daten-bad.csv"});
        // A refused table exits with 1; wrong calls and unreadable folders exit with 2 elsewhere
        // in these tests.
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("Nichts wurde geschrieben."), std::string::npos) << r.err;
        EXPECT_EQ(tree(root), before);
    }
    fs::remove(root + "/../kinemo-daten-bad.csv");

    // The same table without the faults is taken, which shows the cases above fail on their
    // fault alone.
    write(root + "/gut.csv", text(good));
    // The same table without any spoiling is accepted, and the two values from the edits above are
    // written.
    EXPECT_EQ(daten({"import", root, root + "/gut.csv"}).code, 0);
    EXPECT_EQ(read(data("Gesamt.dat")), le({10, 2}));
    EXPECT_EQ(read(data("A/Position10.dat")).substr(0, 2), le({171}));
}

TEST_F(Workcell, ImportReplacesTheProgramAndLeavesCopiesAndPresetsAlone) {
    copyDemo();
    const std::string csv = exportCsv();
    write(data("A/Position11.dat"), le({1, 2, 3}));  // beyond the table: not the program's
    write(data("B/PositionCopyB.dat"), le({4, 4}));
    // The table still holds position 3 for C, so the import must bring this file back with the
    // demo's bytes.
    fs::remove(data("C/Position3.dat"));
    write(root + "/p.csv", csv);
    // Files directly in data/ whose names lack "Position". Gesamt.dat, Einstellen1.dat and
    // Info.dat are among them; since the table was exported from this folder, rewriting them must
    // reproduce the same bytes.
    const Tree presets = [&] {
        Tree t = tree(root);
        for (auto it = t.begin(); it != t.end();)
            it = fs::path(it->first).parent_path() == "data" && it->second != "/" &&
                         it->first.find("Position") == std::string::npos
                     ? std::next(it)
                     : t.erase(it);
        return t;
    }();
    ASSERT_EQ(daten({"import", root, root + "/p.csv"}).code, 0);
    // A position file beyond the table's count is removed by the import.
    EXPECT_FALSE(fs::exists(data("A/Position11.dat")));
    EXPECT_EQ(read(data("C/Position3.dat")), read(KINEMO_DEMO_WORKCELL "/data/C/Position3.dat"));
    EXPECT_EQ(read(data("B/PositionCopyB.dat")), le({4, 4}));
    for (const auto& [rel, bytes] : presets) EXPECT_EQ(read(root + "/" + rel), bytes) << rel;
}

// The import must exit 2, name the file that stands where data/E should be, and leave the rest of
// the tree as it was, including the changed totals.
TEST_F(Workcell, AFileInAFoldersPlaceStopsTheImportBeforeItWritesAnything) {
    copyDemo();
    write(root + "/p.csv", exportCsv());
    fs::remove_all(data("E"));
    write(data("E"), "kein Ordner");
    write(data("Gesamt.dat"), le({10, 7}));
    const Tree before = tree(root);
    const Result r = daten({"import", root, root + "/p.csv"});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("An der Stelle des Ordners \"" + data("E") + "\" steht eine Datei"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(tree(root), before);
}

// --- a running Kinemo ------------------------------------------------------------------------

class RunningKinemo : public Workcell {
protected:
    void SetUp() override {
        copyDemo();
        write(root + "/p.csv", exportCsv());
        // A successful import writes {10, 1} back, so this value shows whether the import wrote.
        write(data("Gesamt.dat"), le({10, 4}));  // what an import would put back
        char name[] = "/tmp/kinemo-laufzeit-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        runtime = name;
        // Kept so TearDown can restore the variable, or unset it if it was not set before.
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        savedRuntime = old ? old : "";
        hadRuntime = old != nullptr;
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        fs::create_directory(runtime + "/kinemo");
        // The lock folder is readable only by its owner.
        fs::permissions(runtime + "/kinemo", fs::perms::owner_all);
    }
    void TearDown() override {
        // Closing the descriptor also drops any flock held on it.
        if (lock >= 0) ::close(lock);
        if (hadRuntime) {
            ::setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
        fs::remove_all(runtime);
    }
    // Kinemo's lock file naming the folder; held as Kinemo holds it while it runs.
    void kinemoOn(const std::string& folder, bool held) {
        holdLock("4242\n" + folder + "\n", held);
    }
    // Writes the lock file, then opens it read-only; with held false the file exists but no lock
    // is taken, as after a Kinemo that ended without removing it.
    void holdLock(const std::string& content, bool held) {
        write(runtime + "/kinemo/kinemo.lock", content);
        lock = ::open((runtime + "/kinemo/kinemo.lock").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(lock, 0);
        if (held) {
            // flock locks belong to the open file description, so this fails if an earlier
            // descriptor on the same file still holds the lock.
            ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
        }
    }
    // Keeps standard error for the assertions that follow.
    int import() {
        const Result r = daten({"import", root, root + "/p.csv"});
        err = r.err;
        return r.code;
    }

    std::string runtime, savedRuntime, err;
    bool hadRuntime = false;
    int lock = -1;
};

TEST_F(RunningKinemo, ImportIsRefusedWhileKinemoHoldsTheLockOnTheSameFolder) {
    // Named another way: through a symbolic link and with a trailing slash.
    fs::create_directory_symlink(root, root + "-link");
    // Named through the symbolic link and with a trailing slash, yet the message must show the
    // canonical path of root.
    kinemoOn(root + "-link/", true);
    const Tree before = tree(root);
    EXPECT_EQ(import(), 1);
    // The link goes at once so it cannot outlive the test; the message is already held in err.
    fs::remove(root + "-link");
    EXPECT_NE(err.find("Kinemo (Prozess 4242) arbeitet gerade mit \"" +
                       fs::canonical(root).string() + "\""),
              std::string::npos)
        << err;
    EXPECT_EQ(tree(root), before);
}

// A Kinemo that has taken its lock but not yet attached may be about to work on any folder.
TEST_F(RunningKinemo, ImportWaitsForAStartingKinemoToNameItsFolder) {
    const Tree before = tree(root);
    // Only a PID, a path without its final newline, and an empty file: in each case the lock is
    // held but no folder is fully named.
    for (const char* content : {"4242\n", "4242\n/somewhere/el", ""}) {
        SCOPED_TRACE(content);
        holdLock(content, true);
        EXPECT_EQ(import(), 1);
        EXPECT_NE(err.find("startet gerade und hat seinen Ordner noch nicht genannt"),
                  std::string::npos)
            << err;
        ::close(lock);
        lock = -1;
    }
    EXPECT_EQ(tree(root), before);
}

TEST_F(RunningKinemo, ImportGoesAheadForAnotherFolderOrALockNobodyHolds) {
    kinemoOn("/somewhere/else", true);
    EXPECT_EQ(import(), 0) << err;
    EXPECT_EQ(read(data("Gesamt.dat")), le({10, 1}));
    ::close(lock);
    // Back to {10, 4} so the second import's write shows as {10, 1} again.
    write(data("Gesamt.dat"), le({10, 4}));
    kinemoOn(root, false);  // a Kinemo that ended without removing its file
    EXPECT_EQ(import(), 0) << err;
    EXPECT_EQ(read(data("Gesamt.dat")), le({10, 1}));
}

// --- pruefen ---------------------------------------------------------------------------------

struct Fault {
    const char* what;
    std::function<void(const std::string& data)> plant;
    const char* finding;
};

TEST_F(Workcell, PruefenPassesTheDemoAndFindsEachPlantedFault) {
    copyDemo();
    // The unchanged demo passes: exit 0 and no output at all.
    const Result demo = daten({"pruefen", root});
    EXPECT_EQ(demo.code, 0);
    EXPECT_EQ(demo.out, "");

    // Overwrites bytes in place at a byte offset; the file keeps its length.
    auto patch = [](const std::string& path, std::size_t at, std::string bytes) {
        std::string b = read(path);
        b.replace(at, bytes.size(), bytes);
        write(path, b);
    };
    const Fault faults[] = {
        {"short file", [](const std::string& d) { fs::resize_file(d + "A/Position3.dat", 12); },
         "A/Position3.dat hat 12 statt 20 Bytes."},
        {"missing file", [](const std::string& d) { fs::remove(d + "F/Position10.dat"); },
         "F/Position10.dat fehlt."},
        {"value above the range",
         [&](const std::string& d) { patch(d + "B/Position2.dat", 2, le({291})); },
         "B/Position2.dat: B2 hat den Wert 291 außerhalb des Bereichs 0 bis 290."},
        {"negative value", [&](const std::string& d) { patch(d + "C/Position5.dat", 0, le({-1})); },
         "C/Position5.dat: C1 hat den Wert -1 außerhalb des Bereichs 0 bis 1600."},
        {"current position beyond the count",
         [](const std::string& d) {
             write(d + "Gesamt.dat", le({10, 11}));
         },
         "Gesamt.dat: die aktuelle Position 11 liegt nicht zwischen 1 und 10."},
        {"short totals", [](const std::string& d) { write(d + "Gesamt.dat", le({10})); },
         "Gesamt.dat hat 2 statt 4 Bytes."},
        {"short settings",
         [](const std::string& d) { fs::resize_file(d + "Einstellen1.dat", 358); },
         "Einstellen1.dat hat 358 statt 360 Bytes."},
        {"zero step", [&](const std::string& d) { patch(d + "Einstellen1.dat", 180 + 2, le({0})); },
         "Einstellen1.dat: D1 kleiner Schritt 0 ist kleiner als 1."},
        {"negative range",
         [&](const std::string& d) { patch(d + "Einstellen1.dat", 60 + 6, le({-4})); },
         "Einstellen1.dat: B2 Bereich -4 ist kleiner als 0."},
        {"label file short", [](const std::string& d) { write(d + "Info.dat", "A1 Drehen\r\n"); },
         "Info.dat hat nicht 60 Zeilen, jede mit CR LF beendet."},
        {"no label file", [](const std::string& d) { fs::remove(d + "Info.dat"); },
         "Info.dat fehlt."},
        {"no robot folder", [](const std::string& d) { fs::remove_all(d + "D"); },
         "Der Ordner D fehlt."},
    };
    const std::string d = root + "/data/";
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.what);
        // Each fault is planted in a fresh copy of the demo, so the output must be exactly that
        // one finding and its newline.
        fs::remove_all(root + "/data");
        copyDemo();
        f.plant(d);
        const Result r = daten({"pruefen", root});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, std::string(f.finding) + "\n");
    }
}

TEST_F(Workcell, AFileBeyondTheCapIsNamedAndNotRead) {
    copyDemo();
    // A 70 KiB file of zero bytes; each command must exit 2 and name the file as too big.
    write(data("D/Position2.dat"), std::string(70 * 1024, '\0'));
    for (const char* command : {"pruefen", "zeigen", "export"}) {
        const Result r = daten({command, root});
        EXPECT_EQ(r.code, 2) << command;
        EXPECT_NE(r.err.find("\"" + data("D/Position2.dat") + "\""), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("zu groß"), std::string::npos) << r.err;
    }
}

// A robot folder that cannot be listed (here a file in its place, which binds the superuser
// too) must not pass for a robot without positions.
TEST_F(Workcell, ARobotFolderThatCannotBeReadIsNamed) {
    copyDemo();
    fs::remove_all(data("B"));
    write(data("B"), "kein Ordner");
    for (const char* command : {"pruefen", "zeigen", "export"}) {
        const Result r = daten({command, root});
        // Exit 2 with the folder named, for each of the three commands.
        EXPECT_EQ(r.code, 2) << command;
        EXPECT_NE(r.err.find("Der Ordner \"" + data("B") + "\" kann nicht gelesen werden"),
                  std::string::npos)
            << r.err;
    }
}

TEST_F(Workcell, ZeigenMarksValuesOutsideTheirRangeAndListsMissingAndShortFiles) {
    copyDemo();
    // B loses position 4 and C's position 2 is cut to 6 bytes, so zeigen lists one missing and one
    // short file.
    fs::remove(data("B/Position4.dat"));
    fs::resize_file(data("C/Position2.dat"), 6);
    std::string a1 = read(data("A/Position1.dat"));
    // A1 of position 1 becomes 341, one above the range 340 shown for A1 in the settings line, so
    // zeigen stars it.
    a1.replace(0, 2, le({341}));
    write(data("A/Position1.dat"), a1);
    const Result r = daten({"zeigen", root});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("Positionen: 10, aktuelle Position: 1\n"), std::string::npos);
    EXPECT_NE(r.out.find("Roboter B: vorhanden 1-3, 5-10; fehlen 4; zu kurz keine\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Roboter C: vorhanden 1-10; fehlen keine; zu kurz 2\n"),
              std::string::npos);
    EXPECT_NE(r.out.find("   A1    340      1     10  A1 Drehen\n"), std::string::npos);
    EXPECT_NE(r.out.find("       1    341*    100 "), std::string::npos) << r.out;
    // No value inside its range is starred; 170 is position 1's A1 in the demo's table.
    EXPECT_EQ(r.out.find("170*"), std::string::npos);
}

// Each wrong call exits with 2 and names what is wrong; help and version go to standard output.
TEST(Call, WrongCallsAreNamedWithExitCodeTwo) {
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{}, "kein Befehl angegeben."},
        {{"loeschen", "/tmp"}, "unbekannter Befehl \"loeschen\"."},
        {{"zeigen"}, "ORDNER fehlt."},
        {{"import", "/tmp"}, "DATEI.csv fehlt."},
        {{"pruefen", "/tmp", "x.csv"}, "zu viele Angaben."},
        {{"export", "/tmp", "--komma"}, "unbekannte Option \"--komma\"."},
        {{"import", "/tmp", "x.csv", "--bom"}, "--semikolon und --bom gelten nur für export."},
        {{"zeigen", "/kein/solcher/ordner"}, "\"/kein/solcher/ordner/data\" fehlt"},
    };
    for (const auto& c : cases) {
        const Result r = daten(c.args);
        EXPECT_EQ(r.code, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // rfind at position 0 checks only that the help text begins with the usage line.
    EXPECT_EQ(daten({"--help"}).out.rfind("Aufruf: kinemo-daten BEFEHL ORDNER", 0), 0u);
    // The version line is built from the KINEMO_VERSION macro given at build time.
    EXPECT_EQ(daten({"--version"}).out, "kinemo-daten " KINEMO_VERSION "\n");
}

}  // namespace
}  // namespace kinemo::daten
