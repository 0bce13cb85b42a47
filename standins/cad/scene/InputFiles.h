#pragma once

// What the readers take in, checked before a parser sees it: a file that is too large, not a
// plain file, or XML that is not UTF-8 or nested too deeply would cost the CAD program its
// memory or its stack, or lead an old parser to read past its buffer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kinemo::scene {

// Largest files the readers accept. A document places a few robots; a URDF describes one
// robot; meshes are the only large files of a workcell.
constexpr std::uintmax_t kDocumentMaxBytes = std::uintmax_t{4} << 20;
constexpr std::uintmax_t kModelMaxBytes = std::uintmax_t{16} << 20;
constexpr std::uintmax_t kMeshMaxBytes = std::uintmax_t{256} << 20;
// Deepest element nesting accepted in XML; real documents and models need fewer than ten.
constexpr int kXmlMaxDepth = 100;

// Why a file cannot be taken in, as the end of a German sentence that starts with its name
// ("gibt es nicht", "ist größer als 16 MiB"); empty when it can.
std::string fileFault(const std::string& path, std::uintmax_t maxBytes);

// Reads the whole file; false with the reason (as fileFault words it) when it cannot.
bool readWholeFile(const std::string& path, std::uintmax_t maxBytes, std::string& bytes,
                   std::string& fault);

// The first reason XML text must not go to a parser (as a German sentence), or nothing: bytes
// that are not UTF-8, a NUL, or elements nested deeper than kXmlMaxDepth.
std::optional<std::string> xmlTextFault(std::string_view text);

// "16 MiB": a size in whole mebibytes, or kibibytes below one.
std::string sizeText(std::uintmax_t bytes);

}  // namespace kinemo::scene
