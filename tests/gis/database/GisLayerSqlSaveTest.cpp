// What imports and saves write, in every storage on both engines: NULL stays
// NULL, texts arrive as UTF-8 from the source's code page, and a save or an
// import that fails half-way leaves the database as it was.
#include "gis/database/GisLayerSqlAdo.h"
#include "gis/database/GisLayerSqlGm.h"
#include "gis/database/GisLayerSqlOgis.h"

#include "gis/core/GisDefsGeometry.h"
#include "gis/database/GisSharedConnections.h"
#include "gis/database/GisSqlRetry.h"
#include "platform/data/DataAccess.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"
#include "tests/gis/database/SqlLayerFixture.h"
#include "tests/support/DataEngines.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sqlsave_test {

struct TStorageCase {
  const char* Storage;
  const char* Engine;
  const char* Dialect;
};

std::ostream& operator<<(std::ostream& os, const TStorageCase& c) {
  return os << c.Storage << "_" << c.Engine;
}

/// Five point shapes: 1 with every value, 2 with none, 3 with a text only,
/// 4 and 5 with numbers only.
std::unique_ptr<TGIS_LayerVector> NullSource() {
  auto source = std::make_unique<TGIS_LayerVector>();
  source->SetSupportedShapes(GIS_ALL_SHAPE_TYPES);
  source->AddField("NUM", gisFieldTypeNumber, 9, 0);
  source->AddField("VAL", gisFieldTypeFloat, 20, 6);
  source->AddField("DAY", gisFieldTypeDate, 10, 0);
  source->AddField("LABEL", gisFieldTypeString, 20, 0);
  for (int i = 1; i <= 5; ++i) {
    TGIS_Shape* s = source->CreateShape(gisShapeTypePoint);
    s->Lock(2);
    s->AddPoint({i * 10.0, i * 5.0});
    s->Unlock();
    if (i == 1 || i >= 4) {
      s->SetField("NUM", 7 * i);
      s->SetField("VAL", 0.25 * i);
    }
    if (i == 1) s->SetField("DAY", Variant::FromDate(45000.0));
    if (i == 1 || i == 3) s->SetField("LABEL", "t" + IntToStr(i));
  }
  return source;
}

class SqlSaveTest : public sqltest_support::TSqlEngineTest<TStorageCase> {
protected:
  std::string Config(const std::string& layer = "ROADS") const {
    return std::string("Storage=") + GetParam().Storage + "\\nLayer=" + layer + "\\nDialect=" +
           GetParam().Dialect + "\\nADO=" + engine_.ConnectionString;
  }
  std::unique_ptr<TGIS_LayerSqlAbstract> NewLayer(const std::string& layer = "ROADS") {
    return sqltest_support::SqlStorageLayer(GetParam().Storage, Config(layer), "roads");
  }
  std::unique_ptr<TGIS_LayerSqlAbstract> Opened(const std::string& layer = "ROADS") {
    auto l = NewLayer(layer);
    l->Open();
    return l;
  }
  void Import(TGIS_LayerVector& source, const std::string& layer = "ROADS") {
    NewLayer(layer)->ImportLayer(&source, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
  }
  /// The first column of the first row of `sql` ('<none>' without a row,
  /// 'NULL' for a null).
  std::string Text(const std::string& sql) {
    data::Connection c;
    c.Open(engine_.ConnectionString);
    data::Recordset rs;
    rs.Open(sql, c);
    if (rs.Eof()) return "<none>";
    const Variant v = rs.Fields()[0].Value();
    return v.IsNull() ? "NULL" : v.AsString();
  }
  std::int64_t Count(const std::string& sql) { return StrToInt64Def(Text(sql), -1); }
  /// The table that holds the layer's values (a warehouse keeps them in its
  /// one table).
  std::string ValueTable(TGIS_LayerSqlAbstract& layer) const {
    return std::string(GetParam().Storage) == "Geomedia" ? layer.LayerName() : layer.AttributeTableName();
  }
  /// The UIDs whose stored `column` is NULL, in the layer's attribute table.
  std::string NullUids(TGIS_LayerSqlAbstract& layer, const std::string& column) {
    data::Connection c;
    c.Open(engine_.ConnectionString);
    data::Recordset rs;
    const std::string key = layer.UidColumn(false);
    rs.Open("SELECT " + key + " FROM " + ValueTable(layer) + " WHERE " + column + " IS NULL ORDER BY " + key, c);
    std::string out;
    for (; !rs.Eof(); rs.MoveNext()) out += (out.empty() ? "" : ",") + rs.Fields()[0].Value().AsString();
    return out;
  }
  /// The layer's shapes as "uid:NUM/VAL/DAY/LABEL" read back by the layer
  /// ('-' for a null value).
  std::string ReadBack() {
    auto l = Opened();
    std::string out;
    for (l->MoveFirst(GisWholeWorldExtent()); !l->Eof(); l->MoveNext()) {
      TGIS_Shape* s = l->GetCurrentShape();
      out += IntToStr(s->Uid()) + ":";
      for (const char* f : {"NUM", "VAL", "DAY", "LABEL"}) {
        const Variant v = s->GetFieldEx(f);
        out += (v.IsNull() || v.IsEmpty()) ? "-" : (std::string(f) == "DAY" ? "d" : VarToStr(v));
        out += std::string(f) == "LABEL" ? " " : "/";
      }
    }
    return out;
  }
};

// A value the source never had is stored as NULL and read back as one, after
// the import and after saves that rewrite the shape (values untouched, and
// values set then cleared).
TEST_P(SqlSaveTest, NullStaysNullOnImportAndOnEverySave) {
  auto source = NullSource();
  Import(*source);
  const std::map<std::string, std::string> nulls = {
      {"NUM", "2,3"}, {"VAL", "2,3"}, {"DAY", "2,3,4,5"}, {"LABEL", "2,4,5"}};
  {
    auto l = Opened();
    for (const auto& [column, uids] : nulls) EXPECT_EQ(NullUids(*l, column), uids) << column << " imported";
  }
  const std::string imported = "1:7/0.25/d/t1 2:-/-/-/- 3:-/-/-/t3 4:28/1/-/- 5:35/1.25/-/- ";
  EXPECT_EQ(ReadBack(), imported);
  {
    // Every shape rewritten: moved, and shape 4 given a text that is then
    // taken back.
    auto l = Opened();
    for (int uid = 1; uid <= 5; ++uid) {
      TGIS_Shape* s = l->GetShape(uid)->MakeEditable();
      s->Lock(2);
      s->Reset();
      s->AddPoint({uid * 10.0 + 1, uid * 5.0});
      s->Unlock();
    }
    l->GetShape(4)->SetField("LABEL", "x");
    l->GetShape(4)->SetField("LABEL", Variant::MakeNull());
    l->SaveData();
  }
  {
    auto l = Opened();
    for (const auto& [column, uids] : nulls) EXPECT_EQ(NullUids(*l, column), uids) << column << " saved";
  }
  EXPECT_EQ(ReadBack(), imported);
}

// Texts of a source in code page 1252 reach the database as UTF-8, whether
// the source hands out its own bytes (its code page named on the layer) or
// texts already in the program's code page.
TEST_P(SqlSaveTest, TextsArriveAsUtf8FromTheSourcesCodePage) {
  struct TCodePageCase {
    int CodePage, OutCodePage;
    std::string Value;
  };
  const TCodePageCase cases[] = {
      {1252, 1252, "Gr\xFCnwald"},     // the source's texts in its own code page
      {1252, 0, "Gr\xFCnwald"},        // a reader that names its code page but converts nothing
      {1252, 0, "Gr\xC3\xBCnwald"},    // a reader that converted to the program's UTF-8
      {65001, 65001, "Gr\xC3\xBCnwald"}, // UTF-8 throughout
  };
  int n = 0;
  for (const TCodePageCase& c : cases) {
    SCOPED_TRACE(n);
    TGIS_LayerVector source;
    source.SetSupportedShapes(GIS_ALL_SHAPE_TYPES);
    source.SetCodePage(c.CodePage);
    if (c.OutCodePage != 0) source.SetOutCodePage(c.OutCodePage);
    source.AddField("LABEL", gisFieldTypeString, 20, 0);
    TGIS_Shape* s = source.CreateShape(gisShapeTypePoint);
    s->Lock(2);
    s->AddPoint({1, 2});
    s->Unlock();
    s->SetField("LABEL", c.Value);
    const std::string layer = "CP" + IntToStr(n++);
    Import(source, layer);
    auto l = Opened(layer);
    EXPECT_EQ(Text("SELECT LABEL FROM " + ValueTable(*l)), "Gr\xC3\xBCnwald");
    l->MoveFirst(GisWholeWorldExtent());
    ASSERT_FALSE(l->Eof());
    EXPECT_EQ(l->GetCurrentShape()->GetField("LABEL").AsString(), "Gr\xC3\xBCnwald");
  }
}

// A layer whose texts are stored in code page 1252 takes what 1252 has; a
// character it lacks fails the save or the import, naming the field and the
// value, and the database stays as it was (never a '?' in its place). A
// PostgreSQL connection speaks UTF-8 whatever the layer's code page: there
// every text is kept.
TEST_P(SqlSaveTest, ACharacterTheLayersCodePageLacksFailsNamingTheValue) {
  const bool utf8 = std::string(GetParam().Engine) == "postgres";
  const std::string lacking = "東京 Tōkyō";
  const std::string error = "LABEL = \"" + lacking + "\" (the character \"東\" (U+6771) has no byte in code page 1252)";
  auto layer1252 = [&] {
    auto l = NewLayer();
    l->SetCodePage(1252);
    return l;
  };
  auto readLabel = [&](int uid) {
    auto l = layer1252();
    l->Open();
    return l->GetShape(uid)->GetField("LABEL").AsString();
  };
  auto messageOf = [](const std::function<void()>& action) {
    try {
      action();
    } catch (const Exception& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  auto source = NullSource();
  source->ShapeAt(0)->SetField("LABEL", "Grünwald");
  layer1252()->ImportLayer(source.get(), GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
  EXPECT_EQ(readLabel(1), "Grünwald");
  EXPECT_EQ(Text("SELECT LABEL FROM " + ValueTable(*Opened()) + " WHERE LABEL LIKE 'Gr%'"),
            utf8 ? "Grünwald" : "Gr\xFCnwald");
  const std::string before = sktest::DatabaseDump(engine_.ConnectionString);
  {
    // A save: the first shape takes a text 1252 has, the third one it lacks.
    auto l = layer1252();
    l->Open();
    l->GetShape(1)->MakeEditable()->SetField("LABEL", "Zürich");
    l->GetShape(3)->MakeEditable()->SetField("LABEL", lacking);
    const std::string message = messageOf([&] { l->SaveData(); });
    if (utf8) {
      EXPECT_EQ(message, "");
    } else {
      EXPECT_NE(message.find(error), std::string::npos) << message;
      EXPECT_TRUE(l->IsModified());
    }
  }
  if (utf8) {
    EXPECT_EQ(readLabel(1), "Zürich");
    EXPECT_EQ(readLabel(3), lacking);
  } else {
    EXPECT_EQ(sktest::DatabaseDump(engine_.ConnectionString), before);
    EXPECT_EQ(readLabel(1), "Grünwald");
  }
  // An import over the layer.
  source->ShapeAt(2)->SetField("LABEL", lacking);
  const std::string saved = sktest::DatabaseDump(engine_.ConnectionString);
  const std::string message = messageOf([&] {
    layer1252()->ImportLayer(source.get(), GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
  });
  if (utf8) {
    EXPECT_EQ(message, "");
    EXPECT_EQ(readLabel(3), lacking);
  } else {
    EXPECT_NE(message.find(error), std::string::npos) << message;
    EXPECT_EQ(sktest::DatabaseDump(engine_.ConnectionString), saved);
  }
}

// A save that fails at any statement leaves every stored shape as it was;
// the layer stays modified and the next save writes everything.
TEST_P(SqlSaveTest, ASaveThatFailsHalfWayChangesNothing) {
  auto source = NullSource();
  Import(*source);
  const std::string before = ReadBack();
  int statements = 0;
  auto edit = [](TGIS_LayerSqlAbstract& l) {
    for (int uid = 1; uid <= 5; ++uid) {
      TGIS_Shape* s = l.GetShape(uid)->MakeEditable();
      s->Lock(2);
      s->Reset();
      s->AddPoint({-1.0 * uid, -2.0 * uid});
      s->Unlock();
      s->SetField("NUM", 1000 + uid);
      s->SetField("LABEL", "new" + IntToStr(uid));
    }
    l.DeleteShape(5);
  };
  {
    // The statements a whole save sends.
    data::Connection* c = GisSharedConnections().Acquire(engine_.ConnectionString, "", "");
    auto l = Opened();
    edit(*l);
    const int start = c->StatementCount();
    l->SaveData();
    statements = c->StatementCount() - start;
    GisSharedConnections().Release(c);
  }
  ASSERT_GT(statements, 10);
  const std::string after = ReadBack();
  ASSERT_NE(after, before);
  // Back to the imported layer, then failures at points through the save.
  for (const int percent : {10, 35, 60, 85, 99}) {
    SCOPED_TRACE(percent);
    Import(*NullSource());
    ASSERT_EQ(ReadBack(), before);
    data::Connection* c = GisSharedConnections().Acquire(engine_.ConnectionString, "", "");
    auto l = Opened();
    edit(*l);
    c->Hooks().FailAt = c->StatementCount() + std::max(1, statements * percent / 100);
    c->Hooks().FailKind = data::TInjectedFailure::Generic;
    // Every retry of the failing write fails as well.
    c->Hooks().StatementLog = [c, fail = c->Hooks().FailAt](const std::string&) {
      if (c->StatementCount() >= fail) c->Hooks().FailAt = c->StatementCount();
    };
    bool raised = false;
    try {
      l->SaveData();
    } catch (const Exception&) {
      raised = true;
    }
    c->Hooks() = data::TDataHooks();
    GisSharedConnections().Release(c);
    ASSERT_TRUE(raised);
    EXPECT_EQ(ReadBack(), before);
    EXPECT_TRUE(l->IsModified());
    l->SaveData();
    EXPECT_EQ(ReadBack(), after);
  }
}

// An import that fails half-way changes nothing: over an existing layer the
// old layer stays whole, and where there was none there is none; the layer
// imported beside it is whole.
TEST_P(SqlSaveTest, AnImportThatFailsHalfWayChangesNothing) {
  auto source = NullSource();
  // The first import makes the database's catalogue.
  Import(*source, "WHOLE");
  Import(*source);
  // Another layer (ROADS' shapes but 3 and 4) imported over ROADS, and as a
  // new layer; a third import counts the statements of one.
  auto other = NullSource();
  other->DeleteShape(3);
  other->DeleteShape(4);
  int statements = 0;
  {
    data::Connection* c = GisSharedConnections().Acquire(engine_.ConnectionString, "", "");
    const int start = c->StatementCount();
    Import(*other, "COUNTED");
    statements = c->StatementCount() - start;
    GisSharedConnections().Release(c);
  }
  for (const char* target : {"ROADS", "FRESH"}) {
    for (const int percent : {70, 95}) {
      SCOPED_TRACE(std::string(target) + " " + IntToStr(percent));
      const std::string before = sktest::DatabaseDump(engine_.ConnectionString);
      data::Connection* c = GisSharedConnections().Acquire(engine_.ConnectionString, "", "");
      c->Hooks().FailAt = c->StatementCount() + statements * percent / 100;
      c->Hooks().StatementLog = [c, fail = c->Hooks().FailAt](const std::string&) {
        if (c->StatementCount() >= fail) c->Hooks().FailAt = c->StatementCount();
      };
      bool raised = false;
      try {
        Import(*other, target);
      } catch (const Exception&) {
        raised = true;
      }
      c->Hooks() = data::TDataHooks();
      GisSharedConnections().Release(c);
      EXPECT_TRUE(raised);
      EXPECT_EQ(sktest::DatabaseDump(engine_.ConnectionString), before);
    }
  }
  int shapes = 0;
  auto roads = Opened();
  for (roads->MoveFirst(GisWholeWorldExtent()); !roads->Eof(); roads->MoveNext()) ++shapes;
  EXPECT_EQ(shapes, 5);
  // The layer imported beside it is whole.
  auto whole = Opened("WHOLE");
  shapes = 0;
  for (whole->MoveFirst(GisWholeWorldExtent()); !whole->Eof(); whole->MoveNext()) ++shapes;
  EXPECT_EQ(shapes, 5);
}

INSTANTIATE_TEST_SUITE_P(Storages, SqlSaveTest,
                         ::testing::Values(TStorageCase{"Native", "sqlite", "MSJET"},
                                           TStorageCase{"Native", "postgres", "POSTGRES"},
                                           TStorageCase{"OpenGisBlob", "sqlite", "MSJET"},
                                           TStorageCase{"OpenGisBlob", "postgres", "POSTGRES"},
                                           TStorageCase{"OpenGisNormalized", "sqlite", "MSJET"},
                                           TStorageCase{"OpenGisNormalized", "postgres", "POSTGRES"},
                                           TStorageCase{"Geomedia", "sqlite", "MSJET"}),
                         [](const auto& info) {
                           return std::string(info.param.Storage) + "_" + info.param.Engine;
                         });

} // namespace sqlsave_test
