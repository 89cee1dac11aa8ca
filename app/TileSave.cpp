#include "app/TileSave.h"

#include "app/AppFiles.h"
#include "app/MapPage.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/SafeFiles.h"
#include "platform/rtl/Streams.h"

#include <exception>

namespace {

std::string DescriptionText(const TTileSaveRequest& r) {
  std::string text = r.Template;
  ReplaceToken("<#WX>", r.Wleft, text);
  ReplaceToken("<#WY>", r.Wtop, text);
  ReplaceToken("<#UX>", r.Utmleft, text);
  ReplaceToken("<#UY>", r.Utmtop, text);
  return text;
}

} // namespace

std::string TileBaseName(const TTileSaveRequest& r) {
  return r.StoreFolder + "/" + r.Prefix + "_" + GeneralNumber(r.Nx) + "_" + GeneralNumber(r.Ny);
}

namespace {

std::string InTheWayMessage(const std::string& file) {
  return "File: " + file + " already exists. To save new file first remove old one. ";
}

} // namespace

TTileSaveResult SaveTile(const TTileSaveRequest& r) {
  TTileSaveResult result;
  try {
    const std::string capture = r.AppDir + "image1.bmp";
    if (!FileExists(capture)) return result;
    if (!DirectoryExists(r.StoreFolder)) {
      result.Message = "Folder: " + r.StoreFolder +
                       " not exists. Before saving - create or select store directory ... ";
      return result;
    }
    const std::string base = TileBaseName(r);
    const std::string picture = base + ".bmp";
    const std::string description = base + ".jgw";
    // Each file goes in whole through a temporary and never replaces one,
    // the description last: a picture without its description is what a
    // save stopped between the two left, and it is finished here.
    const TFileEntry pictureEntry = GetFileEntry(picture);
    const bool descriptionThere = EntryExists(description);
    const bool unfinished =
        pictureEntry.Kind == TFileEntry::Regular && r.WithDescription && !descriptionThere;
    if (pictureEntry.Kind != TFileEntry::Missing && !unfinished) {
      result.Message = InTheWayMessage(picture);
      return result;
    }
    if (r.WithDescription && descriptionThere) {
      // A description without its picture belongs to no save of this tile.
      result.Message = InTheWayMessage(description);
      return result;
    }
    if (!unfinished) {
      SaveFileNew(picture, [&](const std::string& temporary) {
        TFileStream source(capture, fmOpenRead | fmShareDenyNone);
        TFileStream target(temporary, fmCreateTemporary);
        target.CopyFrom(source, 0);
      });
    }
    result.ResultLine = (unfinished ? description : picture) +
                        " file created at: " + FormatDateTime("hh:nn:ss", Now());
    if (r.WithDescription) {
      // The memo's lines, each ending in CR LF.
      std::string text = DescriptionText(r);
      if (!text.empty() && text.back() != '\n') text += "\r\n";
      SaveFileNew(description, [&](const std::string& temporary) {
        TFileStream file(temporary, fmCreateTemporary);
        file.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
      });
    }
  } catch (const std::exception& e) {
    result.Message = std::string("Picture is not saved, please repeat procedure: ") + e.what();
  }
  return result;
}
