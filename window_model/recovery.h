// The recovery record: what the workbench writes while a program has unsaved changes, so that a
// crash or a kill loses nothing, and reads back at the next start.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorlek {

struct Recovery_Record {
  std::string file;          // the document's file path (UTF-8), empty for an untitled document
  bool code_id = false;      // the document is the Code Id page (a .kvid file)
  bool crlf = false;         // the document's file had CRLF line ends
  std::string code;          // the Code page's text, byte for byte, as the editor held it (UTF-8)
  std::string code_id_text;  // the Code Id page's text, likewise
  long long saved_at = 0;    // seconds since the epoch, when it was written
};

// The record as the bytes of a recovery file: the version line `vorlek-recovery 1\n`, then each
// field in the order above as `name length\n`, that many bytes and `\n`, so any bytes survive.
// The flags are written 0 or 1, saved_at in decimal, lengths in decimal without leading zeros.
std::string Recovery_Bytes(const Recovery_Record& record);

// The record of a recovery file's bytes; nothing when the bytes are not a whole record of a
// version this code reads (a file cut short, another program's file). Only what Recovery_Bytes
// writes is read, each record in its one spelling. Never reads past the bytes given.
std::optional<Recovery_Record> Parse_Recovery(std::string_view bytes);

}  // namespace vorlek
