// An external decoder library loaded at run time and shared by every layer
// of one format: loaded by the first layer that needs it, counted by layer
// instances, unloaded when the last instance goes. The MrSID and ECW layers
// hold one each.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/DynLib.h"

class TGIS_DecoderLibrary {
public:
  /// `name` is the library's Windows name ("NCSEcw.dll"); `required` the
  /// entry points that must resolve, `optional` those only looked up.
  TGIS_DecoderLibrary(std::string name, std::vector<std::string> required,
                      std::vector<std::string> optional = {});

  const std::string& Name() const { return name_; }
  bool Loaded() const { return module_ != nullptr; }
  /// Loads the library and resolves its entry points (nothing when loaded);
  /// false when it does not load or a required entry point is missing.
  bool Load();
  /// The address of an entry point looked up at Load (null when absent).
  void* Entry(const std::string& name) const;
  template <class TFunction> TFunction Function(const std::string& name) const {
    return reinterpret_cast<TFunction>(Entry(name));
  }

  /// The layer-instance count (Create adds, Destroy drops and unloads at 0).
  int Instances() const { return instances_; }
  void AddInstance() { ++instances_; }
  /// Drops one instance; false when the count was already 0 (a fault).
  bool DropInstance();
  void Unload();

private:
  std::string name_;
  std::vector<std::string> required_, optional_;
  std::vector<void*> entries_;
  HMODULE module_ = nullptr;
  int instances_ = 0;
};

/// The placement a JPEG 2000 file carries itself: the GeoTIFF fields of a
/// GeoJP2 box, else the rectified grid of a GML box. Origin is the centre
/// of the top-left pixel; `SizeY` is negative for north-up images.
struct TGIS_Jp2Georeference {
  double X = 0, Y = 0, SizeX = 0, SizeY = 0;
};

/// Reads the embedded placement of the JPEG 2000 file; false when the file
/// has none, or its boxes are damaged, or the grid is rotated.
bool GisReadJp2Georeference(const std::string& path, TGIS_Jp2Georeference& placement);
/// The same from the file's bytes.
bool GisReadJp2Georeference(const std::vector<std::uint8_t>& file, TGIS_Jp2Georeference& placement);
