#include "app/TileSave.h"

#include "app/AppFiles.h"
#include "app/MapPage.h"
#include "app/Readouts.h"
#include "app/WebMercator.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/OsError.h"
#include "platform/rtl/SafeFiles.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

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

/// A template's text as its file gets it: every line ending in CR LF.
std::string WithLastLineEnd(std::string text) {
  if (!text.empty() && text.back() != '\n') text += "\r\n";
  return text;
}

} // namespace

bool IsDefaultDescriptionTemplate(const std::string& text) {
  return WithLastLineEnd(text) == kDefaultDescriptionTemplate;
}

void DescribeCapture(TTileSaveRequest& r, int zoom, Extended lat, Extended lon, int width,
                     int height) {
  const TGlobalPixel topLeft = CaptureTopLeft(zoom, lat, lon, width, height);
  const Extended x = topLeft.X - 0.5L, y = topLeft.Y - 0.5L;
  const TLatLon corner = PixelToLatLon(zoom, x, y);
  const auto degrees =
      IsDefaultDescriptionTemplate(r.Template) ? FormatDescriptionDegrees : FormatDegreesReadout;
  r.Wleft = degrees(corner.Lat);
  r.Wtop = degrees(corner.Lon);
  r.Utmleft = FormatPixelReadout(x);
  r.Utmtop = FormatPixelReadout(y);
}

std::string TileBaseName(const TTileSaveRequest& r) {
  return r.StoreFolder + "/" + r.Prefix + "_" + GeneralNumber(r.Nx) + "_" + GeneralNumber(r.Ny);
}

namespace {

std::string InTheWayMessage(const std::string& file) {
  return "File: " + file + " already exists. To save new file first remove old one. ";
}

/// The first of `names` where a folder lies, or "". A save's temporaries are
/// made anew (whatever else lies at their names goes), but a folder cannot
/// be removed or replaced: it is in the way, and named.
std::string FolderInTheWay(std::initializer_list<std::string> names) {
  for (const std::string& name : names)
    if (GetFileEntry(name).Kind == TFileEntry::Folder) return name;
  return "";
}

} // namespace

namespace {

/// Whether two regular files hold the same bytes.
bool SameBytes(const std::string& a, const std::string& b) {
  TFileStream first(a, fmOpenRead | fmShareDenyNone);
  TFileStream second(b, fmOpenRead | fmShareDenyNone);
  if (first.Size() != second.Size()) return false;
  std::string x(1 << 16, '\0'), y(1 << 16, '\0');
  for (;;) {
    const int64_t n = first.Read(x.data(), static_cast<int64_t>(x.size()));
    if (n <= 0) return true;
    if (second.Read(y.data(), n) != n || x.compare(0, size_t(n), y, 0, size_t(n)) != 0)
      return false;
  }
}

/// Writes the description whole beside its place, as `kept`: replaced in
/// one step, so that what lies at `kept` is always a complete description.
/// An error names the description.
void KeepDescription(const TTileSaveRequest& r, const std::string& description,
                     const std::string& kept) {
  // The memo's lines, each ending in CR LF.
  const std::string text = WithLastLineEnd(DescriptionText(r));
  try {
    SaveTextReplacing(kept, text);
  } catch (Exception& e) {
    // A folder that came meanwhile at a name written through is named as in
    // the way; any other failure names the description the user knows.
    const std::string inTheWay = FolderInTheWay({kept + ".new", kept});
    if (!inTheWay.empty()) throw Exception(InTheWayMessage(inTheWay));
    e.SetMessage(StringReplace(e.Message(), kept, description, rfReplaceAll));
    throw;
  }
}

/// Puts the kept description in place, never replacing a file.
void PlaceDescription(const std::string& kept, const std::string& description) {
  if (!RenameFile(kept, description))
    throw Exception("Cannot write " + description + ": " + SysErrorMessage(GetLastError()));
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
    // The description is written whole beside its place (`kept`) before the
    // picture is put in place, and put in place after it; no file is ever
    // replaced. A picture without its description is what a save stopped
    // between the two left: it is finished with the description kept beside
    // it, or with this capture's when the picture is this capture. Any
    // other picture is refused: its description is not this capture's.
    const std::string kept = description + ".new";
    const TFileEntry pictureEntry = GetFileEntry(picture);
    const bool descriptionThere = EntryExists(description);
    if (pictureEntry.Kind != TFileEntry::Missing) {
      const bool unfinished =
          pictureEntry.Kind == TFileEntry::Regular && r.WithDescription && !descriptionThere;
      const bool keptThere = unfinished && GetFileEntry(kept).Kind == TFileEntry::Regular;
      if (!unfinished || (!keptThere && !SameBytes(picture, capture))) {
        result.Message = InTheWayMessage(picture);
        return result;
      }
      if (const std::string folder = keptThere ? "" : FolderInTheWay({kept, kept + ".new"});
          !folder.empty()) {
        result.Message = InTheWayMessage(folder);
        return result;
      }
      if (!keptThere) KeepDescription(r, description, kept);
      PlaceDescription(kept, description);
      result.ResultLine = description + " file created at: " + FormatDateTime("hh:nn:ss", Now());
      return result;
    }
    if (r.WithDescription && descriptionThere) {
      // A description without its picture belongs to no save of this tile.
      result.Message = InTheWayMessage(description);
      return result;
    }
    if (const std::string folder =
            r.WithDescription ? FolderInTheWay({kept, kept + ".new", picture + ".new"})
                              : FolderInTheWay({kept, picture + ".new"});
        !folder.empty()) {
      result.Message = InTheWayMessage(folder);
      return result;
    }
    // A description kept by an earlier save that stopped before its picture
    // was in place belongs to no picture: it goes, or this save's replaces it.
    auto removeKept = ScopeExit([&] { DeleteFile(kept); });
    if (r.WithDescription)
      KeepDescription(r, description, kept);
    else if (EntryExists(kept) && !DeleteFile(kept))
      throw Exception("Cannot write " + description + ": " + SysErrorMessage(GetLastError()));
    SaveFileNew(picture, [&](const std::string& temporary) {
      TFileStream source(capture, fmOpenRead | fmShareDenyNone);
      TFileStream target(temporary, fmCreateTemporary);
      target.CopyFrom(source, 0);
    });
    // The picture is in place: a stop from here leaves the kept description
    // for the next save to finish the tile with.
    removeKept.Dismiss();
    result.ResultLine = picture + " file created at: " + FormatDateTime("hh:nn:ss", Now());
    if (r.WithDescription) PlaceDescription(kept, description);
  } catch (const std::exception& e) {
    result.Message = std::string("Picture is not saved, please repeat procedure: ") + e.what();
  }
  return result;
}
