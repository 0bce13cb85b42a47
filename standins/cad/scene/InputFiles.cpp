/*
 * Checks what the readers take in before any parser sees it. A file is opened once without
 * blocking and checked through its own descriptor: it must be a regular file within a byte limit.
 * It is then closed again (fileFault) or read to its end under the same limit (readWholeFile).
 * Fault texts are German sentence endings built from errno or from the size, and sizeText words
 * the sizes. XML text is checked on its own by xmlTextFault: byte by byte for NUL and invalid
 * UTF-8, then tag by tag for nesting depth, reporting the first fault with its line.
 */
#include "cad/scene/InputFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kinemo::scene {

namespace {

// Maps an errno value to a sentence ending. A missing file and a missing folder on the way
// (ENOTDIR) read alike, and any other code is shown by its number.
std::string openFault(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return "gibt es nicht";
        case ELOOP:
            return "ist eine symbolische Verknüpfung, die im Kreis führt";
        case EACCES:
        case EPERM:
            return "ist nicht lesbar (keine Berechtigung)";
        case ENAMETOOLONG:
            return "hat einen zu langen Namen";
        default:
            return "ist nicht lesbar (Fehler " + std::to_string(error) + ")";
    }
}

// Opens without blocking (a FIFO would wait for a writer) and checks what was opened, so the
// check and the read see the same file.
int openChecked(const std::string& path, std::uintmax_t maxBytes, std::uintmax_t& size,
                std::string& fault) {
    // O_CLOEXEC keeps the descriptor out of any process started later by exec.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        fault = openFault(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        fault = openFault(errno);
    } else if (!S_ISREG(st.st_mode)) {
        fault = S_ISDIR(st.st_mode) ? "ist ein Ordner, keine gewöhnliche Datei"
                                    : "ist keine gewöhnliche Datei";
    } else if (static_cast<std::uintmax_t>(st.st_size) > maxBytes) {
        // The limit applies to the size at open time; readWholeFile checks it again while reading,
        // because the file may grow.
        fault = "ist größer als " + sizeText(maxBytes) + " (" +
                sizeText(static_cast<std::uintmax_t>(st.st_size)) + ")";
    } else {
        // size is set only on success. On every fault the descriptor is closed and -1 is returned,
        // so callers never have to close anything.
        size = static_cast<std::uintmax_t>(st.st_size);
        return fd;
    }
    ::close(fd);
    return -1;
}

}  // namespace

// Below 1 MiB the kibibytes round up, and from 1 MiB on the mebibytes round down. For example,
// 1536 bytes gives "2 KiB", 0 bytes gives "0 KiB", and 3.5 MiB gives "3 MiB".
std::string sizeText(std::uintmax_t bytes) {
    if (bytes >= (std::uintmax_t{1} << 20)) return std::to_string(bytes >> 20) + " MiB";
    return std::to_string((bytes + 1023) >> 10) + " KiB";
}

// Runs the same open-and-check as a read but closes the file at once; the fault stays empty when
// every check passes.
std::string fileFault(const std::string& path, std::uintmax_t maxBytes) {
    std::uintmax_t size = 0;
    std::string fault;
    const int fd = openChecked(path, maxBytes, size, fault);
    if (fd >= 0) ::close(fd);
    return fault;
}

bool readWholeFile(const std::string& path, std::uintmax_t maxBytes, std::string& bytes,
                   std::string& fault) {
    std::uintmax_t size = 0;
    const int fd = openChecked(path, maxBytes, size, fault);
    if (fd < 0) return false;
    bytes.clear();
    // The size from fstat only presizes the buffer; the loop still reads until end of file rather
    // than trusting that size.
    bytes.reserve(static_cast<std::size_t>(size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is retried; any other error ends the read with the errno
        // wording.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            fault = openFault(errno);
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        if (bytes.size() > maxBytes) {  // grew while being read
            fault = "ist größer als " + sizeText(maxBytes);
            ::close(fd);
            return false;
        }
    }
    ::close(fd);
    return true;
}

namespace {

// Length of the UTF-8 sequence at text[i], 0 when it is not one (overlong forms, surrogates
// and values above U+10FFFF included).
std::size_t utf8Length(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b = byte(i);
    if (b < 0x80) return 1;
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
    // Lead bytes 0x80 to 0xC1 and 0xF5 to 0xFF fall to the else branch and are rejected: these are
    // lone continuation bytes, overlong two-byte forms and values that are out of range.
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        // After 0xE0 the second byte must be at least 0xA0, since lower values would be overlong.
        // After 0xED it must be at most 0x9F, since higher values encode surrogates. 0xF0 and 0xF4
        // narrow the range the same way for overlong forms and for values above U+10FFFF.
        length = 3;
        if (b == 0xE0) low = 0xA0;
        if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        if (b == 0xF0) low = 0x90;
        if (b == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid as well.
    if (i + length > text.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    return length;
}

std::string lineOf(std::string_view text, std::size_t at) {
    std::size_t line = 1;
    // Counts the newlines before at, so the first line is 1; an at past the end counts the whole
    // text.
    for (std::size_t i = 0; i < at && i < text.size(); ++i) line += text[i] == '\n';
    return "Zeile " + std::to_string(line);
}

}  // namespace

std::optional<std::string> xmlTextFault(std::string_view text) {
    // The whole text is checked for NUL and UTF-8 before any depth is counted, so an encoding
    // fault is reported even when a nesting fault comes earlier in the file.
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '\0') return "Die Datei enthält ein Nullzeichen (" + lineOf(text, i) + ").";
        const std::size_t n = utf8Length(text, i);
        // The byte is given 1-based: the first byte of the file is Byte 1.
        if (n == 0)
            return "Die Datei ist kein gültiges UTF-8 (" + lineOf(text, i) + ", Byte " +
                   std::to_string(i + 1) + ").";
        i += n;
    }
    // Element depth, counted over-generously: markup the scan does not understand can only
    // make it refuse a document, never let a deeper one through.
    int depth = 0;
    // Gives the index just past the first end found at or after from. When no end follows, it
    // gives the text's size, which ends the scan.
    const auto skipPast = [&](std::size_t from, std::string_view end) {
        const auto at = text.find(end, from);
        return at == std::string_view::npos ? text.size() : at + end.size();
    };
    for (std::size_t i = text.find('<'); i < text.size(); i = text.find('<', i)) {
        const std::string_view rest = text.substr(i);
        // Comments, CDATA, processing instructions and declarations are skipped whole, so a '<'
        // inside them is never taken for a tag.
        if (rest.rfind("<!--", 0) == 0) {
            i = skipPast(i + 4, "-->");
        } else if (rest.rfind("<![CDATA[", 0) == 0) {
            i = skipPast(i + 9, "]]>");
        } else if (rest.rfind("<?", 0) == 0) {
            i = skipPast(i + 2, "?>");
        } else if (rest.rfind("<!", 0) == 0) {
            i = skipPast(i + 2, ">");
        } else if (rest.rfind("</", 0) == 0) {
            if (depth > 0) --depth;
            i = skipPast(i + 2, ">");
        } else {
            // An opening tag: its end is the first '>' outside quotes.
            std::size_t k = i + 1;
            char quote = 0;
            for (; k < text.size(); ++k) {
                if (quote) {
                    if (text[k] == quote) quote = 0;
                } else if (text[k] == '"' || text[k] == '\'') {
                    quote = text[k];
                } else if (text[k] == '>') {
                    break;
                }
            }
            // A tag ending in '/>' opens nothing. A tag never closed by '>' still counts, because
            // k stops at the text's size. For example, "<a><b/><c>" reaches depth 2.
            const bool empty = k < text.size() && text[k - 1] == '/';
            if (!empty && ++depth > kXmlMaxDepth)
                return "Die Elemente sind zu tief verschachtelt (mehr als " +
                       std::to_string(kXmlMaxDepth) + " Ebenen, " + lineOf(text, i) + ").";
            // When no '>' was found this lies past the end, so the next find returns npos and the
            // scan stops.
            i = k + 1;
        }
    }
    return std::nullopt;
}

}  // namespace kinemo::scene
