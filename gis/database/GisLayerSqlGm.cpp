// TGIS_LayerSqlGmAbstract: the command list, connecting, opening and the
// read cursor; TGIS_LayerSqlGmAdo: the GDO geometry blobs.
#include "gis/database/GisLayerSqlGm.h"

#include "gis/core/GisDefsGeometry.h"
#include "gis/core/GisDefsNumbers.h"
#include "gis/core/GisDefsPaths.h"
#include "gis/core/GisResource.h"
#include "gis/core/GisResourceTable.h"
#include "gis/database/GisLayerConfig.h"
#include "gis/database/GisSqlTemplates.h"
#include "gis/vector/GisGeometryGdo.h"
#include "gis/viewer/GisRegistredLayers.h"
#include "platform/data/DataAccess.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr const char* kModule = "GisLayerSqlGm";

#define GM_DELETE_BY_CLASS(table)                                                                    \
  "DELETE FROM [" table "] WHERE [IndexID] in (  SELECT [IndexID] FROM [FieldLookup]  WHERE "      \
  "[<#Table#>]='%s')"
#define GM_FIELD_LOOKUP_ROW                                                                          \
  " FROM [FieldLookup]   WHERE ([FieldLookup].[<#Table#>]     ='%s')  AND "                          \
  "([FieldLookup].[<#FieldName#>] ='%s')"
#define GM_DOUBLES16(p)                                                                              \
  "[" p "1] <#DOUBLE#> NULL, [" p "2] <#DOUBLE#> NULL, [" p "3] <#DOUBLE#> NULL, [" p "4] <#DOUBLE#> " \
  "NULL, [" p "5] <#DOUBLE#> NULL, [" p "6] <#DOUBLE#> NULL, [" p "7] <#DOUBLE#> NULL, [" p "8] "     \
  "<#DOUBLE#> NULL, [" p "9] <#DOUBLE#> NULL, [" p "10] <#DOUBLE#> NULL, [" p "11] <#DOUBLE#> NULL, " \
  "[" p "12] <#DOUBLE#> NULL, [" p "13] <#DOUBLE#> NULL, [" p "14] <#DOUBLE#> NULL, [" p "15] "       \
  "<#DOUBLE#> NULL, [" p "16] <#DOUBLE#> NULL"
#define GM_VARCHARS10(p)                                                                             \
  "[" p "1] <#VARCHAR#>(255) NULL, [" p "2] <#VARCHAR#>(255) NULL, [" p "3] <#VARCHAR#>(255) NULL, "  \
  "[" p "4] <#VARCHAR#>(255) NULL, [" p "5] <#VARCHAR#>(255) NULL, [" p "6] <#VARCHAR#>(255) NULL, "  \
  "[" p "7] <#VARCHAR#>(255) NULL, [" p "8] <#VARCHAR#>(255) NULL, [" p "9] <#VARCHAR#>(255) NULL, "  \
  "[" p "10] <#VARCHAR#>(255) NULL"
#define GM_NULLS10 ",NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL"

// The warehouse's command templates, by number (100 stays empty).
const char* const kGmCommands[TGIS_LayerSqlGmAbstract::CommandCount] = {
    /* 0 */ "CREATE TABLE [GFeatures] ( [<#FeatureName#>] <#VARCHAR#>(255) NOT NULL, [GeometryType] "
            "<#INTEGER#> NULL, [PrimaryGeometryFieldName] <#VARCHAR#>(255) NULL, "
            "[<#FeatureDescription#>] <#VARCHAR#>(255) NULL, CONSTRAINT PK_GFeatures PRIMARY KEY "
            "([<#FeatureName#>]) )",
    /* 1 */ "CREATE TABLE [GeometryProperties] ( [IndexID] <#INTEGER#> NOT NULL, [PrimaryGeometryFlag] "
            "<#BIT#> NULL, [GeometryType] <#INTEGER#> NULL, [GCoordSystemGUID] <#VARCHAR#>(39) NULL, "
            "[<#FieldDescription#>] <#VARCHAR#>(255) NULL, CONSTRAINT PK_GeometryProperties PRIMARY KEY "
            "([IndexID]) )",
    /* 2 */ "CREATE TABLE [AttributeProperties] ( [IndexID] <#INTEGER#> NOT NULL, [<#IsKeyField#>] "
            "<#BIT#> NULL, [<#FieldDescription#>] <#VARCHAR#>(255) NULL, [<#FieldFormat#>] "
            "<#VARCHAR#>(255) NULL, [<#FieldType#>] <#SMALLINT#> NULL, [<#IsFieldDisplayable#>] <#BIT#> "
            "NULL, [<#FieldPrecision#>] <#SMALLINT#> NULL, CONSTRAINT PK_AttributeProperties PRIMARY "
            "KEY ([IndexID]) )",
    /* 3 */ "CREATE TABLE [FieldLookup] ( [IndexID] <#COUNTER#> NOT NULL, [<#Table#>] <#VARCHAR#>(255) "
            "NOT NULL, [<#FieldName#>] <#VARCHAR#>(255) NOT NULL, CONSTRAINT PK_FieldLookup PRIMARY KEY "
            "([IndexID]) )",
    /* 4 */ "CREATE TABLE [GCoordSystem] ( [CSGUID] <#VARCHAR#>(39) NOT NULL, [CSGUIDTYPE] <#INTEGER#> "
            "NULL, [Name] <#VARCHAR#>(255) NULL, [Description] <#VARCHAR#>(255) NULL, [BaseStorageType] "
            "<#BYTE#> NULL, " GM_DOUBLES16("Stor2CompMatrix") ", [HeightStorageType] <#BYTE#> NULL, "
            "[LonNormStorageOpt] <#BYTE#> NULL, [GeodeticDatum] <#SMALLINT#> NULL, [Ellipsoid] "
            "<#SMALLINT#> NULL, [EquatorialRadius] <#DOUBLE#> NULL, [InverseFlattening] <#DOUBLE#> NULL, "
            "[ProjAlgorithm] <#SMALLINT#> NULL, [AzimuthAngle] <#DOUBLE#> NULL, [FalseX] <#DOUBLE#> NULL, "
            "[FalseY] <#DOUBLE#> NULL, [Hemisphere] <#BYTE#> NULL, [LatOfOrigin] <#DOUBLE#> NULL, "
            "[LatOfTrueScale] <#DOUBLE#> NULL, [LonOfOrigin] <#DOUBLE#> NULL, [RadOfStandCircle] "
            "<#DOUBLE#> NULL, [ScaleReductFact] <#DOUBLE#> NULL, [StandPar1] <#DOUBLE#> NULL, [StandPar2] "
            "<#DOUBLE#> NULL, [Zone] <#SMALLINT#> NULL, [PathNumber] <#SMALLINT#> NULL, [RowNumber] "
            "<#SMALLINT#> NULL, [Satellite] <#SMALLINT#> NULL, [XAzDefOpt] <#BYTE#> NULL, "
            "[GeomHeightOfOrig] <#DOUBLE#> NULL, [GeomHeightOfPoint1] <#DOUBLE#> NULL, "
            "[GeomHeightOfPoint2] <#DOUBLE#> NULL, [LatOfPoint1] <#DOUBLE#> NULL, [LatOfPoint2] "
            "<#DOUBLE#> NULL, [LonOfPoint1] <#DOUBLE#> NULL, [LonOfPoint2] <#DOUBLE#> NULL, "
            "[ArgumentOfPerigee] <#DOUBLE#> NULL, [EarthRotPeriod] <#DOUBLE#> NULL, "
            "[FourierExpansionDegree] <#BYTE#> NULL, [NodesInSimpsonIntegration] <#BYTE#> NULL, "
            "[OrbEarthRotPeriodRatio] <#DOUBLE#> NULL, [OrbEcc] <#DOUBLE#> NULL, [OrbInclination] "
            "<#DOUBLE#> NULL, [OrbOff] <#DOUBLE#> NULL, [OrbPeriod] <#DOUBLE#> NULL, [OrbSemimajAxis] "
            "<#DOUBLE#> NULL, [OblMercDefMode] <#BYTE#> NULL, CONSTRAINT PK_GCoordSystem PRIMARY KEY "
            "([CSGUID]) )",
    /* 5 */ "ALTER TABLE [GCoordSystem] ADD [LatOfMapCenter] <#DOUBLE#> NULL, [OblLamConfConDefMode] "
            "<#BYTE#> NULL, [RotNorthPoleLat] <#DOUBLE#> NULL, [RotNorthPoleLon] <#DOUBLE#> NULL, "
            "[GaussianLat] <#DOUBLE#> NULL, [SpherModel] <#BYTE#> NULL, [SpherRadius] <#DOUBLE#> NULL, "
            "[LatOfBasisPointA] <#DOUBLE#> NULL, [LatOfBasisPointB] <#DOUBLE#> NULL, [LatOfBasisPointC] "
            "<#DOUBLE#> NULL, [LonOfBasisPointA] <#DOUBLE#> NULL, [LonOfBasisPointB] <#DOUBLE#> NULL, "
            "[LonOfBasisPointC] <#DOUBLE#> NULL, [ChamTriOriginDefMode] <#BYTE#> NULL, "
            "[AngOrientationProjPlaneDefMode] <#BYTE#> NULL, [AzOfUpwardTilt] <#DOUBLE#> NULL, "
            "[FocalLength] <#DOUBLE#> NULL, [HeightAboveEllipAtNadir] <#DOUBLE#> NULL, "
            "[HeightOrigOfLocalHorizSys] <#DOUBLE#> NULL, [LatOrigOfLocalHorizSys] <#DOUBLE#> NULL, "
            "[LocationOfProjPlaneDefMode] <#BYTE#> NULL, [LonOrigOfLocalHorizSys] <#DOUBLE#> NULL, "
            "[PerspCenterGeocX] <#DOUBLE#> NULL, [PerspCenterGeocY] <#DOUBLE#> NULL, [PerspCenterGeocZ] "
            "<#DOUBLE#> NULL, [PerspCenterHeight] <#DOUBLE#> NULL, [PerspCenterLat] <#DOUBLE#> NULL, "
            "[PerspCenterLon] <#DOUBLE#> NULL, [PerspCenterXEast] <#DOUBLE#> NULL, [PerspCenterYNorth] "
            "<#DOUBLE#> NULL, [PerspCenterZUp] <#DOUBLE#> NULL, [RefCoordSysDefMode] <#BYTE#> NULL, "
            "[RotAboutXAxis] <#DOUBLE#> NULL, [RotAboutYAxis] <#DOUBLE#> NULL, [RotAboutZAxis] "
            "<#DOUBLE#> NULL, [SwingAng] <#DOUBLE#> NULL, [TiltAng] <#DOUBLE#> NULL, "
            GM_DOUBLES16("ExtendProjMatrix") ", [VerticalDatum] <#SMALLINT#> NULL, [UndulationModel] "
            "<#SMALLINT#> NULL, [AverageUndulation] <#DOUBLE#> NULL",
    /* 6 */ "CREATE TABLE [GAliasTable] ( [TableType] <#VARCHAR#>(255) NOT NULL, [TableName] "
            "<#VARCHAR#>(255) NOT NULL, CONSTRAINT PK_GAliasTable PRIMARY KEY ([TableType]) )",
    /* 7 */ "CREATE TABLE [GParameters] ( [GPARAMETER] <#VARCHAR#>(255) NOT NULL, [GVALUE] "
            "<#VARCHAR#>(255) NOT NULL, CONSTRAINT PK_GParameters PRIMARY KEY ([GPARAMETER]) )",
    /* 8 */ "CREATE TABLE [GFieldMapping] ( [TABLE_NAME] <#VARCHAR#>(255) NOT NULL, [COLUMN_NAME] "
            "<#VARCHAR#>(255) NOT NULL, [DATA_TYPE] <#INTEGER#> NULL, [DATA_SUBTYPE] <#INTEGER#> NULL, "
            "[CSGUID] <#VARCHAR#>(39) NULL, [AUTOINCREMENT] <#BIT#> NULL, CONSTRAINT PK_GFieldMapping "
            "PRIMARY KEY ([TABLE_NAME], [COLUMN_NAME]) )",
    /* 9 */ "CREATE TABLE [ModificationLog] ( [ModificationNumber] <#COUNTER#> NOT NULL, [Type] <#BYTE#> "
            "NULL, [ModifiedTableID] <#INTEGER#> NULL, " GM_VARCHARS10("KeyValue") ", [SESSIONID] "
            "<#INTEGER#> NULL, CONSTRAINT PK_ModificationLog PRIMARY KEY ([ModificationNumber]) )",
    /* 10 */ "CREATE TABLE [ModifiedTables] ( [ModifiedTableID] <#COUNTER#> NOT NULL, [TableName] "
             "<#VARCHAR#>(255) NULL, " GM_VARCHARS10("KeyField") ", CONSTRAINT PK_ModifiedTables "
             "PRIMARY KEY ([ModifiedTableID]) )",
    /* 11 */ "CREATE TABLE [GSQLOperatorTable] ( [Operator] <#VARCHAR#>(32) NULL, [OperatorClass] "
             "<#VARCHAR#>(100) NULL, [Description] <#TEXT#> NULL )",
    /* 12 */ "CREATE TABLE [GADOIndexColumns] ( [OBJECT_NAME] <#VARCHAR#> (255) NOT NULL, [INDEX_NAME] "
             "<#VARCHAR#> (255) NOT NULL, [INDEX_TYPE] <#VARCHAR#> (2) NULL, [COLUMN_NAME] <#VARCHAR#> "
             "(255) NOT NULL, [COLUMN_POSITION] <#INTEGER#> NULL )",
    /* 13 */ "ALTER TABLE [GADOIndexColumns] WITH NOCHECK ADD CONSTRAINT PK_GADOIndexColumns PRIMARY KEY "
             "CLUSTERED([OBJECT_NAME],[INDEX_NAME],[COLUMN_NAME])",
    /* 14 */ "CREATE TABLE %s ( [<#GDO_ID#>] <#COUNTER#> NOT NULL, [<#GEOMETRY#>_XLO] <#DOUBLE#> NULL, "
             "[<#GEOMETRY#>_YLO] <#DOUBLE#> NULL, [<#GEOMETRY#>_XHI] <#DOUBLE#> NULL, [<#GEOMETRY#>_YHI] "
             "<#DOUBLE#> NULL, [<#GEOMETRY#>] <#BLOB#> NULL, CONSTRAINT PK_%s PRIMARY KEY ([<#GDO_ID#>]) )",
    /* 15 */ "CREATE INDEX %s<#_IDX_#><#XLO#> ON %s ([<#GEOMETRY#>_XLO])",
    /* 16 */ "CREATE INDEX %s<#_IDX_#><#YLO#> ON %s ([<#GEOMETRY#>_YLO])",
    /* 17 */ "CREATE INDEX %s<#_IDX_#><#XHI#> ON %s ([<#GEOMETRY#>_XHI])",
    /* 18 */ "CREATE INDEX %s<#_IDX_#><#YHI#> ON %s ([<#GEOMETRY#>_YHI])",
    /* 19 */ "CREATE TABLE %s ( [<#GDO_ID#>] <#COUNTER#> NOT NULL, [<#GEOMETRY#>] <#BLOB#> NULL, "
             "[<#GEOMETRY#>_SK] <#VARCHAR#>(15) NULL, CONSTRAINT PK_%s PRIMARY KEY ([<#GDO_ID#>]) )",
    /* 20 */ "CREATE TABLE %s ( [<#GDO_ID#>] <#INTEGER#> )",
    /* 21 */ "DROP TABLE [%s]",
    /* 22 */ "SELECT * FROM [<#GFeatures#>] WHERE [<#FeatureName#>]='%s' AND [<#GeometryType#>]<>-1",
    /* 23 */ "SELECT * FROM [<#GeometryProperties#>] <#GP#>, [<#FieldLookup#>] <#FL#> WHERE "
             "<#FL#>.[<#Table#>]='%s' AND <#FL#>.[<#IndexID#>]=<#GP#>.[<#IndexID#>]",
    /* 24 */ "SELECT * FROM [<#AttributeProperties#>] <#AP#>, [<#FieldLookup#>] <#FL#> WHERE "
             "<#FL#>.[<#Table#>]='%s' AND <#FL#>.[<#IndexID#>]=<#AP#>.[<#IndexID#>]",
    /* 25 */ "SELECT <#MAX#>([<#GDO_ID#>]) <#OPERATOR#> <#LASTUID#> FROM %s",
    /* 26 */ "SELECT [<#FieldName#>] FROM [<#AttributeProperties#>] <#AP#>, [<#FieldLookup#>] <#FL#> "
             "WHERE <#FL#>.[<#Table#>]='%s' AND (<#AP#>.[<#IsKeyField#>]=%d OR "
             "<#AP#>.[<#FieldDescription#>] LIKE 'Primary Key') AND "
             "<#FL#>.[<#IndexID#>]=<#AP#>.[<#IndexID#>]",
    /* 27 */ "SELECT [<#FieldName#>], [<#GeometryType#>], [GCoordSystemGUID] FROM "
             "[<#GeometryProperties#>] <#GP#>, [<#FieldLookup#>] <#FL#> WHERE <#FL#>.[<#Table#>]='%s' "
             "AND <#FL#>.[<#IndexID#>]=<#GP#>.[<#IndexID#>]",
    /* 28 */ "SELECT <#MIN#>([<#GEOMETRY#>_XLO]) <#OPERATOR#> [<#GEOMETRY#>_XLO], "
             "<#MIN#>([<#GEOMETRY#>_YLO]) <#OPERATOR#> [<#GEOMETRY#>_YLO], <#MAX#>([<#GEOMETRY#>_XHI]) "
             "<#OPERATOR#> [<#GEOMETRY#>_XHI], <#MAX#>([<#GEOMETRY#>_YHI]) <#OPERATOR#> "
             "[<#GEOMETRY#>_YHI] FROM %s",
    /* 29 */ "SELECT * FROM %s",
    /* 30 */ "SELECT * FROM %s WHERE %s",
    /* 31 */ "SELECT * FROM %s <#GEO#> WHERE (<#GEO#>.%s=%d)",
    /* 32 */ "SELECT * FROM %s <#GEO#> WHERE <#GEO#>.[<#GEOMETRY#>_XHI]>%s AND "
             "<#GEO#>.[<#GEOMETRY#>_XLO]<%s AND <#GEO#>.[<#GEOMETRY#>_YHI]>%s AND "
             "<#GEO#>.[<#GEOMETRY#>_YLO]<%s ORDER BY <#GEO#>.%s",
    /* 33 */ "SELECT * FROM %s <#GEO#> WHERE (%s) AND  <#GEO#>.[<#GEOMETRY#>_XHI]>%s AND "
             "<#GEO#>.[<#GEOMETRY#>_XLO]<%s AND <#GEO#>.[<#GEOMETRY#>_YHI]>%s AND "
             "<#GEO#>.[<#GEOMETRY#>_YLO]<%s ORDER BY %s",
    /* 34 */ "SELECT * FROM %s <#GEO#> ORDER BY <#GEO#>.[%s]",
    /* 35 */ "SELECT * FROM %s <#GEO#> WHERE (%s) ORDER BY %s",
    /* 36 */ "SELECT CSGUID FROM GCoordSystem WHERE CSGUID ='%s'",
    /* 37 */ "DELETE FROM %s WHERE %s=%d",
    /* 38 */ GM_DELETE_BY_CLASS("GeometryProperties"),
    /* 39 */ GM_DELETE_BY_CLASS("AttributeProperties"),
    /* 40 */ "DELETE FROM [FieldLookup] WHERE [<#Table#>]='%s'",
    /* 41 */ "DELETE FROM [GFeatures] WHERE [<#FeatureName#>]='%s'",
    /* 42 */ "DELETE FROM [GeometryProperties] WHERE [IndexID] in (  SELECT [IndexID] FROM [FieldLookup]  "
             "WHERE ([<#Table#>]     ='%s')  AND ([<#FieldName#>] ='%s') )",
    /* 43 */ "DELETE FROM [AttributeProperties] WHERE [IndexID] in (  SELECT [IndexID] FROM [FieldLookup]  "
             "WHERE ([<#Table#>]     ='%s')  AND ([<#FieldName#>] ='%s') )",
    /* 44 */ "DELETE FROM [FieldLookup] WHERE ([<#Table#>] ='%s') AND ([<#FieldName#>]   ='%s')",
    /* 45 */ "DELETE FROM [GFieldMapping] WHERE ([TABLE_NAME]  ='%s')",
    /* 46 */ "UPDATE [GFeatures] SET [GeometryType]=%d WHERE [<#FeatureName#>]='%s'",
    /* 47 */ "UPDATE [GEOMETRY_COLUMNS] SET [GEOMETRY_TYPE]=%d WHERE <#G_TABLE_CATALOG#>='%s' AND "
             "<#G_TABLE_SCHEMA#>='%s' AND <#G_TABLE_NAME#>='%s'",
    /* 48 */ "UPDATE GEOMETRY_COLUMNS SET LASTUID=%d WHERE <#G_TABLE_CATALOG#>='%s' AND "
             "<#G_TABLE_SCHEMA#>='%s' AND <#G_TABLE_NAME#>='%s'",
    /* 49 */ "UPDATE STATISTICS [%s]",
    /* 50 */ "<#GEOMETRY#>_XLO=:<#GEOMETRY#>_XLO,<#GEOMETRY#>_YLO=:<#GEOMETRY#>_YLO,"
             "<#GEOMETRY#>_XHI=:<#GEOMETRY#>_XHI,<#GEOMETRY#>_YHI=:<#GEOMETRY#>_YHI,"
             "<#GEOMETRY#>=:<#GEOMETRY#>",
    /* 51 */ "<#GEOMETRY#>=:<#GEOMETRY#>,<#GEOMETRY#>_SK=:<#GEOMETRY#>_SK",
    /* 52 */ "UPDATE %s SET %s WHERE %s=:%s %s",
    /* 53 */ "returning WKB_GEOMETRY into :WKB_GEOMETRY",
    /* 54 */ "INSERT INTO [GeometryProperties] ([IndexID],[PrimaryGeometryFlag],[GeometryType],"
             "[GCoordSystemGUID],[<#FieldDescription#>]) SELECT [IndexID],%d,%d,'%s',''" GM_FIELD_LOOKUP_ROW,
    /* 55 */ "INSERT INTO [AttributeProperties] ([IndexID],[<#IsKeyField#>],[<#FieldDescription#>],"
             "[<#FieldFormat#>],[<#FieldType#>],[<#IsFieldDisplayable#>],[<#FieldPrecision#>]) SELECT "
             "[IndexID],%d,'','%s',%d,%d,%d" GM_FIELD_LOOKUP_ROW,
    /* 56 */ "INSERT INTO [FieldLookup] ([<#Table#>],[<#FieldName#>]) VALUES('%s','%s')",
    /* 57 */ "INSERT INTO [GFeatures] ([<#FeatureName#>],[GeometryType],  "
             "[PrimaryGeometryFieldName],[<#FeatureDescription#>]) VALUES('%s',%d,'%s','')",
    /* 58 */ "INSERT INTO [GCoordSystem] VALUES('%s',2,NULL,'Default',0, 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1, "
             "0,NULL,0,21,6378137,298.257223563011,0,NULL" GM_NULLS10 GM_NULLS10 GM_NULLS10 GM_NULLS10
                 GM_NULLS10 GM_NULLS10 GM_NULLS10 GM_NULLS10 ",NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL)",
    /* 59 */ "INSERT INTO [GFieldMapping] ([TABLE_NAME],[COLUMN_NAME],[DATA_TYPE],  "
             "[DATA_SUBTYPE],[CSGUID],[AUTOINCREMENT]) VALUES('%s','%s',%s,%s,%s,%s)",
    /* 60 */ "SET IDENTITY_INSERT %s ON INSERT INTO %s ( <#GDO_ID#> ) VALUES ( %d ) SET IDENTITY_INSERT %s OFF",
    /* 61 */ "INSERT INTO %s ( %s ) VALUES ( %s ) %s",
    /* 62 */ "INSERT INTO %s VALUES ( %s )",
    /* 63 */ "ALTER TABLE %s <#DROP COLUMN#> [%s]",
    /* 64 */ "ALTER TABLE %s ADD [%s] <#VARCHAR#>(%d)",
    /* 65 */ "ALTER TABLE %s <#ALTER#> [%s] <#VARCHAR_LEN#> <#VARCHAR#>(%d)",
    /* 66 */ "ALTER TABLE %s ADD [%s] <#DATE#>",
    /* 67 */ "ALTER TABLE %s ADD [%s] <#BIT#>",
    /* 68 */ "ALTER TABLE %s ADD [%s] <#INTEGER#>",
    /* 69 */ "ALTER TABLE %s ADD %s <#BIGINT#>",
    /* 70 */ "ALTER TABLE %s ADD [%s] <#DOUBLE#>",
    /* 71 */ "<#POSTRESTRUCTURE#>",
    /* 72 */ "%s=%d",
    /* 73 */ "(%s>=%d) and (%s<=%d)",
    /* 74 */ "      <#G_TABLE_CATALOG#>='%s'  AND <#G_TABLE_SCHEMA#>='%s'  AND <#G_TABLE_NAME#>='%s'",
    /* 75 */ "<#MAX_NAMELENGTH#>",
    /* 76 */ "<#GEOMETRY#>_XLO",
    /* 77 */ "<#GEOMETRY#>_XHI",
    /* 78 */ "<#GEOMETRY#>_YLO",
    /* 79 */ "<#GEOMETRY#>_YHI",
    /* 80 */ "<#SHAPETYPE#>",
    /* 81 */ "<#GEOMETRYTYPE#>",
    /* 82 */ "<#FieldName#>",
    /* 83 */ "<#Table#>",
    /* 84 */ "<#LASTUID#>",
    /* 85 */ "<#GDO_ID#>",
    /* 86 */ "<#GEOMETRY#>",
    /* 87 */ "<#GEOMETRY#>_SK",
    /* 88 */ "<#GCOORDSYSTEMGUID#>",
    /* 89 */ "<#GEO#>",
    /* 90 */ "CREATE UNIQUE INDEX [<#IDX_#><#UID_#>%s] ON %s ([<#GEO_GID#>])",
    /* 91 */ "CREATE UNIQUE INDEX [<#IDX_#><#UIDEXT_#>%s] ON %s ([<#GEO_GID#>],[<#GEOMETRY#>_XHI],"
             "[<#GEOMETRY#>_XLO],[<#GEOMETRY#>_YHI],[<#GEOMETRY#>_YLO])",
    /* 92 */ "CREATE INDEX [<#IDX_#><#GEOMETRY#>_SK_%s] ON %s ([<#GEOMETRY#>_SK])",
    /* 93 */ "CREATE UNIQUE INDEX [<#IDX_#>GFeatures] ON [GFeatures] ([<#FeatureName#>])",
    /* 94 */ "CREATE UNIQUE INDEX [<#IDX_#>AttributeProperties] ON [AttributeProperties] ([IndexID])",
    /* 95 */ "CREATE UNIQUE INDEX [<#IDX_#>GeometryProperties] ON [GeometryProperties] ([IndexID])",
    /* 96 */ "CREATE UNIQUE INDEX [<#IDX_#>FieldLookup] ON [FieldLookup] ([IndexID])",
    /* 97 */ "CREATE UNIQUE INDEX [<#IDX_#>GCoordSystem] ON [GCoordSystem] ([CSGUID])",
    /* 98 */ "CREATE UNIQUE INDEX [<#IDX_#>GAliasTable] ON [GAliasTable] ([TableType])",
    /* 99 */ "CREATE UNIQUE INDEX [<#IDX_#>GParameters] ON [GParameters] ([GPARAMETER])",
    /* 100 */ nullptr,
    /* 101 */ "CREATE UNIQUE INDEX [<#IDX_#>ModificationLog] ON [ModificationLog] ([ModificationNumber])",
    /* 102 */ "CREATE UNIQUE INDEX [<#IDX_#>ModifiedTables] ON [ModifiedTables] ([ModifiedTableID])",
    /* 103 */ "<#GDO_ID#>\r\n<#GEOMETRY#>_XLO\r\n<#GEOMETRY#>_YLO\r\n<#GEOMETRY#>_XHI\r\n<#GEOMETRY#>_YHI\r\n"
              "<#GEOMETRY#>",
    /* 104 */ "<#GDO_ID#>\r\n<#GEOMETRY#>\r\n<#GEOMETRY#>_SK",
};

#undef GM_DELETE_BY_CLASS
#undef GM_FIELD_LOOKUP_ROW
#undef GM_DOUBLES16
#undef GM_VARCHARS10
#undef GM_NULLS10

const char* const kNewNaming[] = {"Table=FeatureName"};
const char* const kOldNaming[] = {
    "FeatureName=Name",       "FieldName=Field",         "IsKeyField=Key",
    "FeatureDescription=Description", "FieldDescription=Description", "FieldFormat=Format",
    "FieldType=Type",         "IsFieldDisplayable=Displayable", "FieldPrecision=Precision"};

/// The file of an Access warehouse's connection string: Data Source (made
/// absolute against `folder`), else DBQ, else the data source name of DSN.
std::string WarehouseFile(const std::string& ado, const std::string& folder) {
  // Each key is matched without regard to case, and only its first occurrence counts, because a
  // later duplicate of Data Source, DBQ or DSN finds its slot already filled and is skipped.
  std::string source, dbq, dsn;
  for (const data::TConnectionPair& p : data::ParseConnectionString(ado)) {
    if (SameText(p.Key, "Data Source") && source.empty()) source = p.Value;
    if (SameText(p.Key, "DBQ") && dbq.empty()) dbq = p.Value;
    if (SameText(p.Key, "DSN") && dsn.empty()) dsn = p.Value;
  }
  // Data Source wins over DBQ, and DBQ wins over DSN. Only a Data Source value is resolved against
  // `folder`. For example, "Data Source=w.mdb;DBQ=x.mdb" gives w.mdb joined to the folder, and
  // x.mdb is ignored.
  if (!source.empty()) return GisPathAbsolute(folder, source);
  if (!dbq.empty()) return dbq;
  // A DSN comes back as given, as a name rather than a path. With none of the three keys, the
  // result is empty and the caller raises a configuration error.
  return dsn;
}

} // namespace

TGIS_LayerSqlGmAbstract::TGIS_LayerSqlGmAbstract() = default;
TGIS_LayerSqlGmAbstract::~TGIS_LayerSqlGmAbstract() {
  // While the warehouse's table is still known.
  ReleaseReservedUids();
}

// ---- commands and names --------------------------------------------------------------------

std::vector<std::string> TGIS_LayerSqlGmAbstract::CommandTemplates() const {
  // Slot 100 holds nullptr and becomes an empty string, so the index of each template in the
  // result stays equal to its command number.
  std::vector<std::string> templates;
  templates.reserve(std::size(kGmCommands));
  for (const char* t : kGmCommands) templates.emplace_back(t != nullptr ? t : "");
  return templates;
}

// Indexes into kGmCommands, in the order of the fields of TGIS_SqlRoleCommands: 29 and 30 the
// plain and filtered SELECT, 63 the column drop, 65 the text length change, 64 and 66 to 70 the
// ADD column commands by type, 71 the post-restructure macro, 72 and 73 the equality and range
// conditions, 75 the name length macro. The object is static, so the returned reference stays
// valid.
const TGIS_SqlRoleCommands& TGIS_LayerSqlGmAbstract::RoleCommands() const {
  static constexpr TGIS_SqlRoleCommands numbers = {29, 30, 63, 65, 64, 66, 67, 68, 69, 70, 71, 72, 73, 75};
  return numbers;
}

// Expands the `<#...#>` macros of any text from the current dialect lines. The const_cast is there
// only because DialectLines() is not const; the lines are only read.
std::string TGIS_LayerSqlGmAbstract::ExpandWithDialect(const std::string& text) const {
  return GisExpandTemplate(text, &const_cast<TGIS_LayerSqlGmAbstract*>(this)->DialectLines());
}

void TGIS_LayerSqlGmAbstract::CheckCatalogueKeys() {
  // A metadata table as its columns are created; the names in macros are
  // the ones the commands use, the others are fixed. The commands that
  // change rows name the tables themselves, those that read them the
  // renamed tables: both must be the metadata tables.
  struct TMetadataTable {
    const char* Name;
    std::vector<const char*> Columns; // "<#...#>" for a renamed one
  };
  // The four metadata tables with the columns each must have. A column written as a macro is
  // expanded through the dialect in force, so the old and new namings are both checked under their
  // own names.
  static const TMetadataTable kTables[] = {
      {"GFeatures", {"<#FeatureName#>", "<#GeometryType#>", "PrimaryGeometryFieldName", "<#FeatureDescription#>"}},
      {"GeometryProperties",
       {"<#IndexID#>", "PrimaryGeometryFlag", "<#GeometryType#>", "GCoordSystemGUID", "<#FieldDescription#>"}},
      {"AttributeProperties",
       {"<#IndexID#>", "<#IsKeyField#>", "<#FieldDescription#>", "<#FieldFormat#>", "<#FieldType#>",
        "<#IsFieldDisplayable#>", "<#FieldPrecision#>"}},
      {"FieldLookup", {"<#IndexID#>", "<#Table#>", "<#FieldName#>"}},
  };
  // Another storage's table under the feature catalogue's own name (either
  // naming of its feature name column).
  if (config_.IndexOfName("GFeatures") < 0)
    CheckCatalogueOwner("GFeatures", "GFeatures", {{ExpandMacros("<#FeatureName#>")}, {"FeatureName"}, {"Name"}},
                        "warehouse metadata table");
  // A table is checked only when the configuration holds a key for it: first under the table's own
  // name, else under the name of one of its macro columns.
  for (const TMetadataTable& t : kTables) {
    std::string key = config_.IndexOfName(t.Name) >= 0 ? t.Name : std::string();
    std::vector<std::string> want;
    for (const char* c : t.Columns) {
      const std::string column(c);
      // substr strips the two-character "<#" and "#>" markers. For example, "<#FieldName#>" has 13
      // characters, and substr(2, 9) gives "FieldName", the configuration key looked up for it.
      if (column.rfind("<#", 0) == 0) {
        const std::string name = column.substr(2, column.size() - 4);
        if (key.empty() && config_.IndexOfName(name) >= 0) key = name;
      }
      want.push_back(ExpandMacros(column));
    }
    // No configuration key names this table, so it is left unchecked.
    if (key.empty()) continue;
    // The first name is the table's macro as the dialect expands it. The literal name is added
    // only when it differs, so a table that is not renamed is checked once, not twice.
    std::vector<std::string> names = {ExpandMacros(std::string("<#") + t.Name + "#>")};
    if (!SameText(names[0], t.Name)) names.push_back(t.Name);
    // Each name is checked for a rename, and for its columns through a query with WHERE 1=0, which
    // returns the column list and no rows.
    for (const std::string& name : names) {
      CheckRenamedCatalogue(key, name, std::string("<#") + t.Name + "#>", "warehouse metadata table");
      CheckCatalogueTable(key, "SELECT * FROM [" + name + "] WHERE 1=0", name, want, 0, {}, "warehouse metadata table");
    }
  }
}

// The query lists the feature names in GFeatures, paired with the column to read them from. Under
// the old naming, that column expands to Name instead of FeatureName.
std::pair<std::string, std::string> TGIS_LayerSqlGmAbstract::CatalogueNamesQuery() const {
  return {ExpandWithDialect("SELECT [<#FeatureName#>] FROM [GFeatures]"), ExpandWithDialect("<#FeatureName#>")};
}

// The key column Open found in the metadata, else the GDO_ID command. The qualified form prefixes
// the alias from command 89 and a dot, the alias commands 31 to 35 give the table.
std::string TGIS_LayerSqlGmAbstract::UidColumn(bool qualified) const {
  const std::string key = keyColumn_.empty() ? Command(85) : keyColumn_;
  return qualified ? Command(89) + "." + key : key;
}

// The geometry column as command 86 expands it, with or without the same alias prefix that
// UidColumn uses.
std::string TGIS_LayerSqlGmAbstract::GeometryColumn(bool qualified) const {
  return qualified ? Command(89) + "." + Command(86) : Command(86);
}

// Keeps at most one line per name. An existing line is overwritten or, when the value equals the
// name, deleted; a missing line is added only when the value differs from the name. So
// SetDialectValue("GDO_ID", "GDO_ID") leaves no GDO_ID line.
void TGIS_LayerSqlGmAbstract::SetDialectValue(const std::string& name, const std::string& value) {
  TStringList& d = DialectLines();
  const int i = d.IndexOfName(name);
  if (i >= 0) {
    if (value == name)
      d.Delete(i);
    else
      d.SetStrings(i, name + "=" + value);
  } else if (value != name) {
    d.Add(name + "=" + value);
  }
}

// The codes mirror the ones Open reads back: 10 for point, 3 for multipoint and 1 for arc. Polygon
// and every other type fall to 2. Open also accepts 5 as point, but this method never returns 5.
int TGIS_LayerSqlGmAbstract::GeometryTypeCode(TGIS_ShapeType type) {
  switch (type) {
  case gisShapeTypePoint:
    return 10;
  case gisShapeTypeMultiPoint:
    return 3;
  case gisShapeTypeArc:
    return 1;
  default:
    return 2;
  }
}

// The table the metadata names, once Open has set it; before that, the layer's own name.
std::string TGIS_LayerSqlGmAbstract::FieldTableName() const {
  return tableName_.empty() ? LayerName() : tableName_;
}

// ---- connecting ----------------------------------------------------------------------------

void TGIS_LayerSqlGmAbstract::ResetDialect(TStringList& dialect, const std::string& name) {
  // The dialect text is replaced wholesale, so any line set earlier through SetDialectValue
  // (COUNTER, GDO_ID, GEOMETRY) is lost, and callers set those again afterwards. The naming lines
  // must follow the base dialect because newNaming_ picks which set is appended.
  dialect.SetText(GisSqlDialect(name));
  if (newNaming_)
    for (const char* line : kNewNaming) dialect.Add(line);
  else
    for (const char* line : kOldNaming) dialect.Add(line);
}

void TGIS_LayerSqlGmAbstract::LoadDialect(TStringList& dialect) {
  // The Dialect value is trimmed and upper-cased, so " mssql " selects MSSQL. Any dialect other
  // than MSSQL or MSJET stops the load with the name as given.
  dialectName_ = UpperCase(Trim(ConfigValue("Dialect")));
  GisConfigDialect(ConfigSource(), dialectName_);
  sqlServer_ = dialectName_ == "MSSQL";
  access_ = dialectName_ == "MSJET";
  if (!sqlServer_ && !access_) throw EGIS_Exception(GIS_RS_ERR_UNSUPPORTEDDIALECT, dialectName_, 0);
  // Warehouses are Jet or SQL Server databases: their bracketed names and
  // metadata texts have no PostgreSQL form.
  for (const data::TConnectionPair& p : data::ParseConnectionString(ConfigValue("ADO")))
    if (SameText(p.Key, "Provider") && SameText(p.Value, "PostgreSQL"))
      throw EGIS_Exception(GIS_RS_ERR_UNSUPPORTEDDIALECT, "POSTGRES", 0);
  if (access_) {
    // Any Version other than OLD, including an empty or missing one, selects the new naming. Open
    // flips it if the metadata turns out to use the other naming.
    newNaming_ = UpperCase(Trim(ConfigValue("Version"))) != "OLD";
    const std::string ado = ConfigValue("ADO");
    // A relative Data Source is resolved against the configuration file's folder, but only when
    // that file exists. Otherwise the folder stays empty.
    const std::string file = path_.empty() ? std::string() : GisPathAbsolute("", path_);
    const std::string folder = file.empty() || !FileExists(file) ? std::string() : ExtractFileDir(file);
    const std::vector<data::TConnectionPair> fields = data::ParseConnectionString(ado);
    // A connection string whose first pair has a blank key is not taken as key=value pairs. It
    // then names no file, and the configuration error below follows.
    databaseFile_ = fields.empty() || Trim(fields.front().Key).empty() ? std::string()
                                                                        : WarehouseFile(ado, folder);
    if (databaseFile_.empty())
      GisRaiseConfigError(ConfigSource(), "ADO", "the connection names no database file");
  } else {
    // MSSQL always uses the new naming; the Version key is not read.
    newNaming_ = true;
  }
  // The reset comes after the naming is settled, because ResetDialect reads newNaming_ to choose
  // its lines.
  ResetDialect(dialect, dialectName_);
  // A reconnect keeps the columns the metadata named.
  if (!keyColumn_.empty()) SetDialectValue("GDO_ID", keyColumn_);
  if (!geometryColumn_.empty()) SetDialectValue("GEOMETRY", geometryColumn_);
}

void TGIS_LayerSqlGmAbstract::DbConnect() {
  // The base class connects first. Any engine other than SQLite is refused, and the connection is
  // dropped before the exception, so the failed layer keeps no connection.
  TGIS_LayerSqlAdo::DbConnect();
  if (Connection()->Engine() != data::TEngine::SQLite) {
    DbDisconnect();
    throw EGIS_Exception(GIS_RS_ERR_UNSUPPORTEDDIALECT, "POSTGRES", 0);
  }
  // SQLite numbers a single-column INTEGER primary key by itself; its
  // COUNTER columns would stay empty.
  if (DialectLines().IndexOfName("COUNTER") < 0) {
    // Set only when the dialect has no COUNTER line of its own. The commands are refilled after
    // the change, as after every dialect change in this file, so Command(n) sees the new value.
    SetDialectValue("COUNTER", "INTEGER");
    FillCommands();
  }
}

// An empty name is reported as a configuration error before the name itself is validated.
void TGIS_LayerSqlGmAbstract::CheckLayerName(const std::string& source) {
  if (LayerName().empty()) GisRaiseConfigError(source, "Layer", "the layer has no name in its database");
  GisCheckConfigName(source, "Layer", LayerName());
}

// The query and table cursors 0 and 1 are closed before the connection goes. Cursor 2 is left to
// DbDisconnect.
void TGIS_LayerSqlGmAbstract::Disconnect() {
  QueryClose();
  TableClose(0);
  TableClose(1);
  DbDisconnect();
}

// ---- opening ----------------------------------------------------------------------------------

Variant TGIS_LayerSqlGmAbstract::QueryScalar(const std::string& sql, const std::string& column) {
  // The value of `column` in the first row, or an empty Variant when the query returns no rows. On
  // a failed read, the query is closed before rethrowing, so the one query cursor is free for the
  // next QueryOpen.
  QueryOpen(sql);
  Variant v;
  try {
    if (!QueryEof()) v = QueryField(column);
  } catch (const Exception&) {
    QueryClose();
    throw;
  }
  QueryClose();
  return v;
}

void TGIS_LayerSqlGmAbstract::Open() {
  TGIS_LayerVector::Open();
  // Besides the base open's capabilities, the layer declares its own file and a writable format.
  capabilities_ |= GIS_CAPABILITY_OWN_FILE | GIS_CAPABILITY_WRITES_FORMAT;
  // Cleared before Connect, because LoadDialect restores these columns into the dialect only when
  // they are non-empty, and a previous open's names must not leak in.
  keyColumn_.clear();
  geometryColumn_.clear();
  Connect();
  // The layer name stands for the feature table until the FieldLookup row names another.
  tableName_ = LayerName();
  try {
    // Command 23 joins GeometryProperties with FieldLookup for this layer's name, which fails when
    // the metadata columns use the other naming.
    QueryOpen(Format(Command(23), {LayerName()}));
  } catch (const data::EDataUnavailable&) {
    // An unreachable database is passed on as it is. Only a failing query is taken as a sign of
    // the other naming.
    throw;
  } catch (const Exception&) {
    // The metadata has the other naming: a Version key that does not match
    // the warehouse still opens it.
    QueryClose();
    // The naming is flipped and the dialect rebuilt. COUNTER is restored because the reset dropped
    // it. A second failure of the same query propagates.
    newNaming_ = !newNaming_;
    ResetDialect(DialectLines(), "MSJET");
    if (DialectLines().IndexOfName("COUNTER") < 0) SetDialectValue("COUNTER", "INTEGER");
    FillCommands();
    QueryOpen(Format(Command(23), {LayerName()}));
  }
  // No geometry metadata row means the warehouse has no layer of this name.
  if (QueryEof()) {
    QueryClose();
    throw EGIS_Exception(GIS_RS_ERR_LAYERNOEXIST, LayerName(), 0);
  }
  // A null, empty or unreadable geometry type becomes -1, which no case below accepts.
  int code = -1;
  try {
    const Variant v = QueryField(Command(81));
    code = v.IsNull() || v.IsEmpty() ? -1 : v.AsInteger();
  } catch (const Exception&) {
    code = -1;
  }
  TGIS_ShapeTypes allowed = 0;
  // Code 3 allows both multipoints and polygons; codes 5 and 10 both mean points. Any other code
  // leaves `allowed` at zero.
  switch (code) {
  case 1:
    allowed = GisShapeTypeBit(gisShapeTypeArc);
    break;
  case 2:
    allowed = GisShapeTypeBit(gisShapeTypePolygon);
    break;
  case 3:
    allowed = GisShapeTypeBit(gisShapeTypeMultiPoint) | GisShapeTypeBit(gisShapeTypePolygon);
    break;
  case 5:
  case 10:
    allowed = GisShapeTypeBit(gisShapeTypePoint);
    break;
  default:
    break;
  }
  // The supported shapes are set even when empty; the open then fails with the code that was read.
  SetSupportedShapes(allowed);
  if (allowed == 0) {
    QueryClose();
    throw EGIS_Exception(GIS_RS_ERR_UNSUPPORTEDFEATURE, "", code);
  }
  // Kept for GetDefaultShapeType, which maps the same codes back to one shape type.
  geometryCode_ = code;
  try {
    // The feature table comes from FieldLookup's Table column (command 83). A blank value keeps
    // the layer name, and a failed read restores it.
    const std::string t = Trim(QueryField(Command(83)).AsString());
    if (!t.empty()) tableName_ = t;
  } catch (const Exception&) {
    tableName_ = LayerName();
  }
  // Closed before the next queries, because the layer has a single query cursor.
  QueryClose();

  // The key and geometry columns the metadata names.
  const std::string fieldName = ExpandWithDialect("<#FieldName#>");
  // The key field is the AttributeProperties row whose IsKeyField equals 1 under MSSQL or -1 under
  // MSJET, or whose description is "Primary Key". The raw template is expanded here because the
  // commands are not yet refilled with the metadata's columns.
  Variant key = QueryScalar(Format(ExpandWithDialect(kGmCommands[26]), {LayerName(), sqlServer_ ? 1 : -1}),
                            fieldName);
  // Without a key row, the key column is whatever the GDO_ID macro expands to in the dialect.
  keyColumn_ = key.IsNull() || key.IsEmpty() ? ExpandWithDialect("<#GDO_ID#>") : Trim(key.AsString());
  // Command 27 selects the field name first, so QueryScalar reads the geometry column's name from
  // the first matching GeometryProperties row.
  Variant geometry = QueryScalar(Format(ExpandWithDialect(kGmCommands[27]), {LayerName()}), fieldName);
  geometryColumn_ =
      geometry.IsNull() || geometry.IsEmpty() ? ExpandWithDialect("<#GEOMETRY#>") : Trim(geometry.AsString());
  // Storing both names in the dialect makes `<#GDO_ID#>` and `<#GEOMETRY#>` name the real columns
  // in every command once they are refilled.
  SetDialectValue("GDO_ID", keyColumn_);
  SetDialectValue("GEOMETRY", geometryColumn_);
  FillCommands();

  // Only an unreachable database stops the open here. Any other failure of the last-uid query is
  // ignored.
  try {
    QueryScalar(Format(Command(25), {tableName_}), Command(84));
  } catch (const data::EDataUnavailable&) {
    throw;
  } catch (const Exception&) {
  }
  // Only the MSSQL tables have the four bound columns (command 14); the MSJET layout (command 19)
  // has only the blob and its _SK column. The extent is therefore read from the aggregates of
  // command 28 only here.
  if (sqlServer_) {
    // Starts empty, so a table with no result row gives an empty extent.
    TGIS_Extent e = GisEmptyExtent();
    try {
      QueryOpen(Format(Command(28), {tableName_}));
      if (!QueryEof())
        e = {QueryField(Command(76)).AsDouble(), QueryField(Command(78)).AsDouble(),
             QueryField(Command(77)).AsDouble(), QueryField(Command(79)).AsDouble()};
    } catch (const data::EDataUnavailable&) {
      QueryClose();
      throw; // an extent that could not be read is not an empty one
    } catch (const Exception&) {
      // A failing aggregate query, other than an unreachable database, leaves the extent empty.
      e = GisEmptyExtent();
    }
    QueryClose();
    SetExtent(e);
  }
  // The condition "key=0" serves only to get the table's columns. QueryReadFields builds the
  // layer's fields from this query, keyed on the key column.
  QueryOpen(Format(Command(30), {tableName_, Format("%s=0", {keyColumn_})}));
  QueryReadFields(keyColumn_);
  // Command 103 lists the MSSQL layout's key, four bound columns and blob; command 104 lists the
  // MSJET layout's key, blob and _SK column. Their CRLF-separated lines become the list entries.
  const std::string hidden = Command(sqlServer_ ? 103 : 104);
  TStringList names;
  names.SetText(hidden);
  // Each field matching a listed name (case-insensitive, trimmed) is marked UID, read-only and
  // hidden, so these columns are never offered or edited as attributes.
  for (int i = 0; i < FieldCount(); ++i) {
    TGIS_FieldInfo* f = GetFieldInfo(i);
    for (int k = 0; k < names.Count(); ++k)
      if (SameText(f->Name, Trim(names[k]))) f->IsUID = f->ReadOnly = f->Hidden = true;
  }
  QueryClose();
  SetUidKind(0);
  SetInfoText(sqlServer_ ? "GeoMedia MS SQL Server Warehouse (VRKLS)" : "GeoMedia Access Warehouse (VRKLS)");
}

// Uses the same codes as Open. Code 3 gives multipoint even though Open also allows polygons for
// it; code 2 and anything unknown give polygon.
TGIS_ShapeType TGIS_LayerSqlGmAbstract::GetDefaultShapeType() const {
  switch (geometryCode_) {
  case 1:
    return gisShapeTypeArc;
  case 3:
    return gisShapeTypeMultiPoint;
  case 5:
  case 10:
    return gisShapeTypePoint;
  default:
    return gisShapeTypePolygon;
  }
}

// ---- the read cursor --------------------------------------------------------------------------

bool TGIS_LayerSqlGmAbstract::BoundColumns(std::string& table, std::array<std::string, 4>& columns) const {
  // MSJET tables have no bound columns, so the caller gets false and filters in memory instead.
  if (!sqlServer_) return false;
  table = tableName_;
  // In the order XLO, XHI, YLO, YHI, each bracketed for use in SQL.
  columns = {"[" + Command(76) + "]", "[" + Command(77) + "]", "[" + Command(78) + "]",
             "[" + Command(79) + "]"};
  return true;
}

std::string TGIS_LayerSqlGmAbstract::CursorSql(const TGIS_Extent& extent, const std::string& condition,
                                               const std::string& order, bool& filterInMemory) {
  // An Access warehouse has no bound columns: its rows are filtered here.
  filterInMemory = !sqlServer_ && !GisIsWholeWorld(extent);
  // Without a window, command 34 orders by the key, and command 35 adds the condition and the
  // caller's order.
  if (GisIsWholeWorld(extent) || !sqlServer_) {
    return condition.empty() ? Format(Command(34), {tableName_, keyColumn_})
                             : Format(Command(35), {tableName_, condition, order});
  }
  // The SQL uses CursorWindow(), not the extent passed in. A row matches when its box overlaps the
  // window: XHI above the window's XMin, XLO below its XMax, and the same for Y. The comparisons
  // are strict, so for a window 0 to 10 a row with XLO=10 is left out.
  const TGIS_Extent w = CursorWindow();
  const std::string xmin = GisFloatToStr(w.XMin), xmax = GisFloatToStr(w.XMax),
                    ymin = GisFloatToStr(w.YMin), ymax = GisFloatToStr(w.YMax);
  return condition.empty()
             ? Format(Command(32), {tableName_, xmin, xmax, ymin, ymax, keyColumn_})
             : Format(Command(33), {tableName_, condition, xmin, xmax, ymin, ymax, order});
}

// No shape type is passed, because QueryReadGeometry takes the type from the blob itself.
void TGIS_LayerSqlGmAbstract::ReadRowGeometry(std::int32_t uid) {
  QueryReadGeometry(uid, gisShapeTypeUnknown);
}

Variant TGIS_LayerSqlGmAbstract::FetchFieldValue(std::int32_t uid, const std::string& storedName) {
  // Only a row that is not there reads as empty; a failed read raises.
  const bool onRow = !QueryEof() && QueryUid().AsInteger() == uid;
  if (!onRow) {
    QueryClose();
    QueryOpen(Format(Command(31), {tableName_, keyColumn_, uid}));
    // The row's read ends here (it holds its locks while open).
    QueryBuffer();
  }
  // An empty Variant only when no row has this key; a failed column read raises.
  if (QueryEof()) return Variant();
  return QueryField(storedName);
}

// ---- GDO blobs ----------------------------------------------------------------------------------

void TGIS_LayerSqlGmAdo::QueryReadGeometry(std::int32_t uid, TGIS_ShapeType) {
  // The current row shape is cleared before rowShape_ is freed, so it never points at a deleted
  // shape.
  SetCurrentRowShape(nullptr);
  rowShape_.reset();
  Variant v;
  // A row without the geometry column gives no shape rather than an error.
  try {
    v = QueryField(GeometryColumn(false));
  } catch (const Exception&) {
    return;
  }
  // Only a byte-array value is parsed. NULL and any other variant type leave the row without a
  // shape.
  if (v.IsNull() || v.VarType() != (varArray | varByte)) return;
  try {
    // The blob is parsed with this layer and the row's uid, so the shape carries its warehouse
    // key.
    rowShape_ = GisCreateShapeFromGDO(v.Bytes(), nullptr, {}, false, uid, this);
  } catch (const Exception&) {
    // A damaged blob gives no shape; the cursor reads on.
    rowShape_.reset();
  }
  // Set only when parsing succeeded, so a damaged blob leaves the current row shape null.
  if (rowShape_ != nullptr) SetCurrentRowShape(rowShape_.get());
}

// The shape is exported as a GDO blob and copied into a byte-vector Variant, which goes through
// TableSetField like any other column value.
void TGIS_LayerSqlGmAdo::TableWriteGeometry(int cursor, const std::string& column, TGIS_Shape& shape) {
  TBytes bytes;
  shape.ExportToGDO(bytes);
  TableSetField(cursor, column, Variant(std::vector<std::uint8_t>(bytes.begin(), bytes.end())));
}

// The sibling is a fresh, unopened layer of the same class.
std::unique_ptr<TGIS_LayerSqlAbstract> TGIS_LayerSqlGmAdo::CreateSibling() const {
  return std::make_unique<TGIS_LayerSqlGmAdo>();
}

void GisRegisterLayerSqlGm() {
  // Registers the class name and description with a factory that creates a new, unopened layer on
  // each call.
  TGIS_RegistredLayers::RegisterLayer(
      "TGIS_LayerSqlGmAdo", "GeoMedia Warehouse (VRKLS)",
      [](TGIS_LayerFactoryArgs&) -> std::unique_ptr<TGIS_LayerAbstract> {
        return std::make_unique<TGIS_LayerSqlGmAdo>();
      });
}
