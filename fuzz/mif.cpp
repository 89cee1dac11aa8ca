// The MIF/MID layer: whatever the two texts hold, opening reads them whole
// into shapes with their rows or raises the kernel's errors; the shapes, their
// values and the extent then read back, the Charset line a save keeps is
// found, the layer is drawn, and a save over the pair with its first shape
// moved opens again, as does a save of that pair in another code page.
//
// Input: a little-endian 32-bit length, the .mif bytes of that length, then
// the .mid bytes (the rest).

#include <cstdint>
#include <string>

#include "fuzz/support/FuzzDraw.h"
#include "fuzz/support/FuzzFiles.h"
#include "gis/core/GisKernel.h"
#include "gis/formats/GisLayerMIF.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  skfuzz::StartDrawing(argc, argv);
  GisKernelInit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  using namespace skfuzz;
  std::size_t mifSize = Length(data);
  if (mifSize > size - 4) mifSize = size - 4;
  Put("f.mif", data + 4, mifSize);
  Put("f.mid", data + 4 + mifSize, size - 4 - mifSize);
  try {
    TGIS_LayerMIF layer;
    layer.SetPath(Folder() + "f.mif");
    layer.Open();
    const int n = layer.GetLastUid();
    for (int uid = 0; uid <= n + 2; ++uid)
      if (TGIS_Shape* s = layer.GetShape(uid)) {
        s->GetExtentRaw();
        for (int f = 0; f < layer.FieldCount(); ++f) {
          const Variant v = s->GetField(layer.GetFieldInfo(f)->NewName);
          // Text is handed out as UTF-8, whatever bytes the pair holds.
          if (v.VarType() == varString && layer.GetOutCodePage() == CP_UTF8)
            skfuzz::Check(IsValidUtf8(v.AsString()), "a value that is no UTF-8");
        }
      }
    layer.RecalcExtent();
    // The Charset line a save over the pair keeps, where its page is none
    // this build converts: a line of the header as it stands.
    const std::string kept = layer.UnreadCharsetLine();
    if (!kept.empty())
      skfuzz::Check(UpperCase(Trim(kept)).rfind("CHARSET", 0) == 0, "a kept line that is no Charset");
    skfuzz::DrawLayer(layer);
    // A save over the pair keeps the objects that give no shape and the
    // columns that add no field as they stood, and each shape's object
    // whose geometry it did not change; the first shape, moved, is written
    // anew with the clauses that followed it. The pair it writes opens again.
    if (TGIS_Shape* first = layer.GetShape(1); first != nullptr && first->GetNumPoints() > 0) {
      TGIS_Shape* moved = first->MakeEditable();
      const TGIS_Point p = moved->GetPoint(0, 0);
      if (moved->ShapeType() == gisShapeTypePoint) {
        moved->Reset();
        moved->Lock(2);
        moved->AddPart();
        moved->AddPoint({p.X + 1, p.Y});
        moved->Unlock();
      } else {
        moved->SetPoint(0, 0, {p.X + 1, p.Y});
      }
    }
    bool saved = false;
    try {
      layer.SaveData();
      saved = true;
    } catch (const Exception&) {
    }
    if (saved) {
      TGIS_LayerMIF again;
      again.SetPath(Folder() + "f.mif");
      try {
        again.Open();
      } catch (const Exception&) {
        skfuzz::Check(false, "a saved pair that does not open again");
      }
      // Saved in another page, it writes its kept objects' text in that
      // page (or names what the page lacks), and opens again.
      bool turned = false;
      try {
        again.SetCodePage(again.GetCodePage() == CP_UTF8 ? 1251 : CP_UTF8);
        again.GetShape(again.GetLastUid());
        again.SaveData();
        turned = true;
      } catch (const Exception&) {
      }
      if (turned) {
        TGIS_LayerMIF third;
        third.SetPath(Folder() + "f.mif");
        try {
          third.Open();
        } catch (const Exception&) {
          skfuzz::Check(false, "a pair saved in another page that does not open again");
        }
      }
    }
  } catch (const Exception&) {
  }
  return 0;
}
