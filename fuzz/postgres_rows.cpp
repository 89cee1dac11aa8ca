// PostgreSQL result rows: a recorded result (column types, modifiers, formats
// and each value's bytes, as the client library hands them over) goes through
// the engine's own row decoding; every value that decodes is then read as
// text and as a number, as the layers above read a row.
//
// Input: a recorded result; the "SKPGROWS" signature is added when the input
// does not start with it, so the fuzzer spends no time finding it.

#include <cstdint>
#include <string>

#include "fuzz/support/FuzzSupport.h"
#include "platform/data/DataBackend.h"
#include "platform/rtl/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string recording(reinterpret_cast<const char*>(data), size);
  if (recording.compare(0, 8, "SKPGROWS") != 0) recording.insert(0, "SKPGROWS");
  try {
    const data::detail::TPostgresRows rows = data::detail::DecodePostgresRecording(recording);
    for (const data::detail::TRow& row : rows.Rows) {
      skfuzz::Check(row.size() == rows.Columns.size(), "a row has a value per column");
      for (const Variant& v : row) {
        try {
          (void)v.AsString();
          (void)v.AsDouble();
        } catch (const Exception&) {
        }
      }
    }
  } catch (const Exception&) {
  }
  return 0;
}
