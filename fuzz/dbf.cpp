// The dBASE reader: any file opens as a table or raises the kernel's error;
// the fields of the first records and of the last one read or raise, with
// names and texts in the code page the language driver names (as a layer
// reads them), and a text read goes back to the table's bytes.

#include <algorithm>
#include <cstdint>
#include <string>

#include "fuzz/support/FuzzSupport.h"
#include "gis/core/GisFileDBF.h"
#include "gis/core/GisKernel.h"
#include "gis/core/GisResource.h"
#include "platform/rtl/Exceptions.h"
#include "tests/gis/core/FakeFieldOwner.h"

namespace {

void ReadRecord(TGIS_FileDBF& dbf, TFakeLayer& fields, std::uint32_t record) {
  for (int f = 0; f < fields.FieldCount(); ++f) {
    try {
      (void)dbf.GetField(record, f);
    } catch (const EGIS_Exception&) {
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  GisKernelInit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = skfuzz::WriteScratch("table.dbf", data, size);
  try {
    TFakeLayer fields;
    TGIS_FileDBF dbf(path, nullptr, nullptr, false, fields);
    const int codePage = GisDbfLanguageCodePage(dbf.LanguageDriver());
    // A table that names no code page: UTF-8 decided per value; the first
    // byte's low bit reads it as one that names UTF-8 instead.
    fields.Named = codePage != 0 || (size > 0 && (data[0] & 1) != 0);
    if (codePage != 0 && codePage != fields.CodePage) {
      fields.CodePage = codePage;
      dbf.ReadHeader();
      dbf.ReadStructure();
    }
    const std::uint32_t count = dbf.RecordCount();
    for (std::uint32_t r = 1; r <= std::min(count, 5u); ++r)
      ReadRecord(dbf, fields, r);
    if (count > 5) ReadRecord(dbf, fields, count);
    for (int f = 0; f < fields.FieldCount() && count > 0; ++f) {
      try {
        const Variant v = dbf.GetField(1, f);
        if (v.VarType() == varString) (void)dbf.FieldText(fields.Fields[std::size_t(f)], v);
        if (v.VarType() == varString) (void)dbf.FieldText(fields.Fields[std::size_t(f)], v, 1);
      } catch (const EGIS_Exception&) {
      }
    }
    if (fields.FieldCount() > 0) {
      try {
        (void)dbf.GetField(1, fields.Fields.front().Name);
      } catch (const EGIS_Exception&) {
      }
    }
  } catch (const Exception&) {
  }
  return 0;
}
