/*
 * Connects the database layers to the layer factory. It installs two factory hooks, one reading
 * layer configuration values and one deciding which paths the second pixel-store version takes,
 * then registers the creators of the two pixel-store layers and of the SQL layer families.
 * GisPixelStore2ConfigKind sorts a configuration into kinds 0, 1 or 2, and the PixelStoreV2Accepts
 * hook accepts kind 1 alone. GisDatabaseRegisterTableOwners is kept apart from the layers and
 * lists each storage's table owners.
 */
#include "gis/database/GisDatabaseLayers.h"

#include "gis/database/GisLayerConfig.h"
#include "gis/database/GisLayerPixelStore.h"
#include "gis/database/GisLayerPixelStoreAdo2.h"
#include "gis/database/GisLayerSqlAdo.h"
#include "gis/database/GisLayerSqlGm.h"
#include "gis/database/GisLayerSqlOgis.h"
#include "gis/database/GisPixelStore.h"
#include "gis/viewer/GisRegistredLayers.h"
#include "gis/core/GisDefsPaths.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Strings.h"

int GisPixelStore2ConfigKind(const std::string& path) {
  std::string storage;
  // A path with no file behind it counts as kind 1 as soon as reading Storage returns 1, so a
  // store still to be made is accepted before its Storage value is compared.
  if (GisReadLayerConfigValue(path, "Storage", storage) == 1 && !FileExists(GisPathAbsolute("", path)))
    return 1;
  if (!SameText(storage, "PixelStore2")) return 0;
  std::string ado;
  GisReadLayerConfigValue(path, "ADO", ado);
  // A PixelStore2 configuration with a non-empty ADO value is kind 1; without one it is kind 2.
  return ado.empty() ? 2 : 1;
}

void GisDatabaseRegisterLayers() {
  auto& hooks = TGIS_RegistredLayers::Hooks();
  // Each call replaces both hooks, so calling the function again only installs the same lambdas
  // anew.
  hooks.ReadLayerConfigValue = [](const std::string& path, const std::string& key, std::string& value) {
    return GisReadLayerConfigValue(path, key, value);
  };
  hooks.PixelStoreV2Accepts = [](const std::string& fullPath) {
    return GisPixelStore2ConfigKind(fullPath) == 1;
  };
  TGIS_RegistredLayers::RegisterLayer(
      "TGIS_LayerPixelStoreAdo2", "Pixel Store (second version)",
      [](TGIS_LayerFactoryArgs&) -> std::unique_ptr<TGIS_LayerAbstract> {
        return std::make_unique<TGIS_LayerPixelStoreAdo2>();
      });
  TGIS_RegistredLayers::RegisterLayer(
      "TGIS_LayerPixelStore", "Pixel Store",
      [](TGIS_LayerFactoryArgs&) -> std::unique_ptr<TGIS_LayerAbstract> {
        return std::make_unique<TGIS_LayerPixelStore>();
      });
  GisRegisterLayerSqlAdo();
  GisRegisterLayerSqlGm();
  // OpenGIS simple-features layers.
  GisRegisterLayerSqlOgisAdo();
}

void GisDatabaseRegisterTableOwners() {
  GisRegisterLayerSqlTableOwners();
  GisRegisterLayerSqlOgisTableOwners();
  GisRegisterLayerSqlGmTableOwners();
  GisRegisterPixelStore2TableOwners();
  GisRegisterPixelStoreTableOwners();
}
