// The safe file set: killed at every step boundary, refused replaces, a kill
// during the rollback, a file-size limit and random kills during a large
// shapefile save; afterwards the old set or the new one is there, whole.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "gis/core/GisResource.h"
#include "gis/formats/GisFileSet.h"
#include "gis/formats/GisLayerDLG.h"
#include "gis/formats/GisLayerDXF.h"
#include "gis/formats/GisLayerMIF.h"
#include "gis/formats/GisLayerSHP.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Strings.h"
#include "tests/gis/formats/FormatsTestSupport.h"
#include "tests/gis/formats/SaveKillSupport.h"
#include "tests/support/Sanitizers.h"
#include "tests/support/Oracles.h"

namespace {

using sktest::TTempDir;

const std::vector<std::string> NAMES = {"a.shp", "a.shx", "a.dbf"};

std::vector<std::string> Members(const TTempDir& dir) {
  std::vector<std::string> m;
  for (const auto& n : NAMES)
    m.push_back(dir / n);
  return m;
}

void WriteGeneration(const TTempDir& dir, const std::string& tag, bool temps) {
  for (const auto& n : NAMES)
    dir.Write(n + (temps ? "~tmp" : ""), tag + ":" + n);
}

/// "old", "new", or "mixed" for what the finals hold.
std::string Generation(const TTempDir& dir) {
  std::string seen;
  for (const auto& n : NAMES) {
    const std::string bytes = TTempDir::Read(dir / n);
    const std::string tag = bytes.substr(0, bytes.find(':'));
    if (bytes != tag + ":" + n) return "damaged";
    if (seen.empty())
      seen = tag;
    else if (seen != tag)
      return "mixed";
  }
  return seen;
}

bool NoLeftovers(const TTempDir& dir) {
  for (const auto& n : NAMES)
    if (FileExists(dir / (n + "~tmp"))) return false;
  return !FileExists(dir / "a.shp~commit") && !FileExists(dir / "a.shp~commit~tmp");
}

using fmttest::InChild;

struct TKillPoint {
  TGIS_FileSetStep step;
  int member;
  const char* expected;
};

} // namespace

TEST(FileSet, AKillAtEveryStepBoundaryLeavesTheOldOrTheNewSet) {
  const TKillPoint points[] = {
      {TGIS_FileSetStep::TempsSynced, -1, "old"}, {TGIS_FileSetStep::MarkerWritten, -1, "new"},
      {TGIS_FileSetStep::Backup, 0, "new"},       {TGIS_FileSetStep::Backup, 1, "new"},
      {TGIS_FileSetStep::Backup, 2, "new"},       {TGIS_FileSetStep::Replace, 0, "new"},
      {TGIS_FileSetStep::Replace, 1, "new"},      {TGIS_FileSetStep::Replace, 2, "new"},
      {TGIS_FileSetStep::Replaced, -1, "new"},
  };
  for (const TKillPoint& p : points) {
    SCOPED_TRACE(int(p.step) * 10 + p.member);
    TTempDir dir("fileset-kill");
    WriteGeneration(dir, "old", false);
    const int status = InChild([&] {
      TGIS_FileSet::SetStepHook([&](TGIS_FileSetStep step, int member) {
        if (step == p.step && member == p.member) ::raise(SIGKILL);
        return 0;
      });
      TGIS_FileSet set(Members(dir));
      WriteGeneration(dir, "new", true);
      set.Commit();
      return 0;
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    TGIS_FileSet::Recover(Members(dir));
    EXPECT_EQ(Generation(dir), p.expected);
    // Before the commit point the temporaries may stay; the next write replaces them.
    if (std::string(p.expected) == "new") {
      EXPECT_TRUE(NoLeftovers(dir));
    }
    EXPECT_FALSE(FileExists(dir / "a.shp~commit"));
  }
}

TEST(FileSet, ARefusedReplaceRestoresTheOldSetAndRaisesWriteError) {
  for (int refused = 0; refused < 3; ++refused) {
    for (bool hadOld : {true, false}) {
      SCOPED_TRACE(refused * 2 + hadOld);
      TTempDir dir("fileset-refuse");
      if (hadOld) WriteGeneration(dir, "old", false);
      TGIS_FileSet::SetStepHook([&](TGIS_FileSetStep step, int member) {
        return step == TGIS_FileSetStep::Replace && member == refused ? EACCES : 0;
      });
      TGIS_FileSet set(Members(dir));
      WriteGeneration(dir, "new", true);
      try {
        set.Commit();
        ADD_FAILURE() << "no error";
      } catch (const EGIS_Exception& e) {
        EXPECT_EQ(std::string(e.what()).substr(0, 4), "0032");
        EXPECT_EQ(e.ErrorText(), dir / NAMES[std::size_t(refused)]);
        EXPECT_EQ(e.ErrorValue(), EACCES);
      }
      TGIS_FileSet::SetStepHook(nullptr);
      if (hadOld) {
        EXPECT_EQ(Generation(dir), "old");
      } else {
        for (const auto& n : NAMES)
          EXPECT_FALSE(FileExists(dir / n));
      }
      EXPECT_TRUE(NoLeftovers(dir));
    }
  }
}

TEST(FileSet, AKillDuringTheRollbackStillEndsWithTheOldSet) {
  for (int restoring = 0; restoring < 3; ++restoring) {
    SCOPED_TRACE(restoring);
    TTempDir dir("fileset-rollback");
    WriteGeneration(dir, "old", false);
    const int status = InChild([&] {
      TGIS_FileSet::SetStepHook([&](TGIS_FileSetStep step, int member) {
        if (step == TGIS_FileSetStep::Replace && member == 2) return EACCES;
        if (step == TGIS_FileSetStep::Restore && member == restoring) ::raise(SIGKILL);
        return 0;
      });
      TGIS_FileSet set(Members(dir));
      WriteGeneration(dir, "new", true);
      set.Commit();
      return 0;
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(FileExists(dir / "a.shp~commit"));
    TGIS_FileSet::Recover(Members(dir));
    EXPECT_EQ(Generation(dir), "old");
    EXPECT_TRUE(NoLeftovers(dir));
  }
}

TEST(FileSet, AnAbortedSetDeletesItsTemporariesAndStrayOnesAreIgnored) {
  TTempDir dir("fileset-abort");
  WriteGeneration(dir, "old", false);
  {
    TGIS_FileSet set(Members(dir));
    WriteGeneration(dir, "new", true);
  }
  EXPECT_EQ(Generation(dir), "old");
  EXPECT_TRUE(NoLeftovers(dir));
  WriteGeneration(dir, "stray", true);
  EXPECT_FALSE(TGIS_FileSet::Recover(Members(dir)));
  EXPECT_EQ(Generation(dir), "old");
}

namespace {

/// A shapefile of `count` points with one field.
void MakePoints(const std::string& path, int count, double shift) {
  TGIS_LayerVector source;
  source.Open();
  source.AddField("ID", gisFieldTypeNumber, 9, 0);
  for (int i = 0; i < count; ++i) {
    TGIS_Shape* s = source.CreateShape(gisShapeTypePoint);
    s->Lock(2);
    s->AddPoint({i + shift, -i - shift});
    s->Unlock();
    s->SetField("ID", i);
  }
  TGIS_LayerSHP out;
  out.SetPath(path);
  out.ImportLayer(&source, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
}

/// The shift of a point file (first X), checking that every record, its
/// index entry and its attribute agree; -1 when the set does not agree.
double ShiftOf(const std::string& path, int count) {
  TGIS_LayerSHP layer;
  layer.SetPath(path);
  layer.Open();
  int n = 0;
  double shift = -1;
  for (layer.MoveFirst(GisWholeWorldExtent()); !layer.Eof(); layer.MoveNext(), ++n) {
    TGIS_Shape* s = layer.GetCurrentShape();
    const TGIS_Point p = s->GetPoint(0, 0);
    if (n == 0) shift = p.X;
    if (p.X != n + shift || s->GetField("ID").AsInteger() != n) return -1;
  }
  return n == count && layer.GetShape(count) != nullptr ? shift : -1;
}

} // namespace

TEST(FileSet, AFileSizeLimitFailsTheSaveAndLeavesTheFilesAsTheyWere) {
  TTempDir dir("fileset-fsize");
  MakePoints(dir / "p.shp", 2000, 0);
  const std::string shp = TTempDir::Read(dir / "p.shp"), dbf = TTempDir::Read(dir / "p.dbf");
  for (rlim_t limit : {rlim_t(1000), rlim_t(40000), rlim_t(60000)}) {
    SCOPED_TRACE(int(limit));
    const int status = InChild([&] {
      ::signal(SIGXFSZ, SIG_IGN);
      struct rlimit r{limit, limit};
      ::setrlimit(RLIMIT_FSIZE, &r);
      try {
        MakePoints(dir / "p.shp", 3000, 0.5);
      } catch (const EGIS_Exception& e) {
        return std::string(e.what()).substr(0, 4) == "0032" && e.ErrorValue() == EFBIG ? 32 : 1;
      }
      return 0;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 32);
    EXPECT_EQ(TTempDir::Read(dir / "p.shp"), shp);
    EXPECT_EQ(TTempDir::Read(dir / "p.dbf"), dbf);
    EXPECT_FALSE(FileExists(dir / "p.shp~tmp"));
    EXPECT_FALSE(FileExists(dir / "p.shx~tmp"));
    EXPECT_FALSE(FileExists(dir / "p.dbf~tmp"));
  }
}

/// Copies a shapefile into another through the layers (a streaming save).
void CopyPoints(const std::string& from, const std::string& to) {
  TGIS_LayerSHP source;
  source.SetPath(from);
  source.Open();
  TGIS_LayerSHP out;
  out.SetPath(to);
  out.ImportLayer(&source, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
}

TEST(FileSet, RandomKillsDuringALargeSaveLeaveAWholeSet) {
  TTempDir dir("fileset-random");
  // Large enough that a save spans several buffer flushes of every member (the
  // main file alone is 280 kB here, 112 kB under the sanitizers), small enough
  // that the rounds stay short on a busy machine.
#if SK_ADDRESS_SANITIZER
  const int count = 4000; // the sanitizer tree is many times slower
#else
  const int count = 10000;
#endif
  MakePoints(dir / "g0.shp", count, 0);
  MakePoints(dir / "g1.shp", count, 0.5);
  // The kills spread over the time a save takes in a child process here, and
  // beyond.
  const long span =
      fmttest::ChildSaveMicroseconds([&] { CopyPoints(dir / "g0.shp", dir / "p.shp"); });
  ASSERT_GT(span, 0);
  const fmttest::TKillTally tally = fmttest::KillAlternatingSaves(
      120, 11, span * 3 / 2, 0, 0.5,
      [&](int round) { CopyPoints(dir / (round % 2 == 0 ? "g1.shp" : "g0.shp"), dir / "p.shp"); },
      [&] {
        TGIS_FileSet::Recover(
            std::vector<std::string>{dir / "p.shp", dir / "p.shx", dir / "p.dbf", dir / "p.cpg"});
        return ShiftOf(dir / "p.shp", count);
      });
  // Kills landed both before and after commit points.
  EXPECT_GT(tally.Old, 0);
  EXPECT_GT(tally.New, 0);
  if (sktest::OracleAvailable(fmttest::HaveGdal(), "GDAL's Python bindings", "python3-gdal")) {
    EXPECT_NE(fmttest::GdalDump(dir / "p.shp").find("\n" + IntToStr(count - 1) + "|"), std::string::npos);
  }
}

namespace {

/// Every file and link below `root` (relative name -> bytes or link target).
std::map<std::string, std::string> Snapshot(const std::string& root) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> seen;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(e.path(), root).string();
    if (e.is_symlink())
      seen[name] = "link to " + fs::read_symlink(e.path()).string();
    else if (e.is_regular_file())
      seen[name] = TTempDir::Read(e.path().string());
  }
  return seen;
}

void MakeMif(const std::string& path) {
  TGIS_LayerVector source;
  source.Open();
  source.AddField("ID", gisFieldTypeNumber, 9, 0);
  TGIS_Shape* s = source.CreateShape(gisShapeTypePoint);
  s->Lock(2);
  s->AddPoint({1, 2});
  s->Unlock();
  s->SetField("ID", 1);
  TGIS_LayerMIF out;
  out.SetPath(path);
  out.ImportLayer(&source, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
}

} // namespace

// A marker lying beside a data set names only what recovery may touch: names
// outside the set, a way out of the folder, or links are refused and every
// file stays as it was.
TEST(FileSet, AMarkerNamingAnythingButTheSetsOwnFilesChangesNothing) {
  struct TCase {
    const char* Name;
    const char* Main; // "points.shp" or "points.mif"
    const char* Marker;
    std::vector<std::pair<std::string, std::string>> Files; // in data/; "->x" makes a link to x
    bool MarkerIsLink;
  } cases[] = {
      {"deletes beside", "points.shp", "rollback\n0 victim.txt\n0 notes.doc\n",
       {{"victim.txt", "mine"}, {"notes.doc", "also mine"}}, false},
      {"replaces beside", "points.mif", "commit\n1 report.txt\n",
       {{"report.txt", "the report"}, {"report.txt~tmp", "a stranger's report"}}, false},
      {"through ..", "points.shp", "rollback\n0 points.shx\n0 ../outside/points.dbf\n", {}, false},
      {"parent itself", "points.shp", "rollback\n0 ..\n", {}, false},
      {"backup is a link", "points.shp", "rollback\n1 points.dbf\n",
       {{"points.~dbf", "->../outside/secret.dbf"}}, false},
      {"temporary is a link", "points.shp", "commit\n1 points.dbf\n",
       {{"points.dbf~tmp", "->../outside/secret.dbf"}}, false},
      {"member named twice", "points.shp", "rollback\n0 points.shx\n0 points.shx\n", {}, false},
      {"marker is a link", "points.shp", "rollback\n0 points.dbf\n", {}, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempDir root("fileset-hostile");
    std::filesystem::create_directory(root / "data");
    std::filesystem::create_directory(root / "outside");
    root.Write("outside/secret.dbf", "somebody else's table");
    root.Write("outside/points.dbf", "another table");
    const std::string main = root / ("data/" + std::string(c.Main));
    if (std::string(c.Main) == "points.shp")
      MakePoints(main, 3, 0);
    else
      MakeMif(main);
    for (const auto& [name, bytes] : c.Files) {
      if (bytes.rfind("->", 0) == 0)
        std::filesystem::create_symlink(bytes.substr(2), root / ("data/" + name));
      else
        root.Write("data/" + name, bytes);
    }
    if (c.MarkerIsLink) {
      root.Write("outside/other~commit", c.Marker);
      std::filesystem::create_symlink("../outside/other~commit", main + "~commit");
    } else {
      root.Write("data/" + std::string(c.Main) + "~commit", c.Marker);
    }
    const auto before = Snapshot(root.Path());
    try {
      if (std::string(c.Main) == "points.shp") {
        TGIS_LayerSHP layer;
        layer.SetPath(main);
        layer.Open();
      } else {
        TGIS_LayerMIF layer;
        layer.SetPath(main);
        layer.Open();
      }
      ADD_FAILURE() << "opened";
    } catch (const EGIS_Exception& e) {
      EXPECT_EQ(std::string(e.what()).substr(0, 4), "0034") << e.what();
      EXPECT_EQ(e.ErrorText(), main + "~commit");
    }
    EXPECT_EQ(Snapshot(root.Path()), before);
  }
}

namespace {

/// The points of a vector layer file opened by the layer of type L: their X
/// coordinates in reading order.
template <class L>
std::vector<double> PointXs(const std::string& path) {
  L layer;
  layer.SetPath(path);
  layer.Open();
  std::vector<double> xs;
  for (layer.MoveFirst(GisWholeWorldExtent()); !layer.Eof(); layer.MoveNext())
    xs.push_back(layer.GetCurrentShape()->GetPoint(0, 0).X);
  return xs;
}

template <class L>
void SavePoints(const std::string& path, int count, double shift) {
  TGIS_LayerVector source;
  source.Open();
  source.AddField("ID", gisFieldTypeNumber, 9, 0);
  for (int i = 0; i < count; ++i) {
    TGIS_Shape* s = source.CreateShape(gisShapeTypePoint);
    s->Lock(2);
    s->AddPoint({i + shift, -i - shift});
    s->Unlock();
    s->SetField("ID", i);
  }
  L out;
  out.SetPath(path);
  out.ImportLayer(&source, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
}

struct TFormat {
  const char* File;
  void (*Save)(const std::string&, int, double);
  std::vector<double> (*Read)(const std::string&);
};

} // namespace

// A save killed past its commit point is finished by the next Open of the
// layer, member by member as the layer names them.
TEST(FileSet, TheLayersOwnInterruptedSaveIsFinishedByItsOpen) {
  const TFormat formats[] = {
      {"p.shp", SavePoints<TGIS_LayerSHP>, PointXs<TGIS_LayerSHP>},
      {"p.mif", SavePoints<TGIS_LayerMIF>, PointXs<TGIS_LayerMIF>},
      {"p.dxf", SavePoints<TGIS_LayerDXF>, PointXs<TGIS_LayerDXF>},
      {"p.dlg", SavePoints<TGIS_LayerDLG>, PointXs<TGIS_LayerDLG>},
  };
  const TKillPoint points[] = {{TGIS_FileSetStep::Replace, 0, "new"},
                               {TGIS_FileSetStep::Replace, 1, "new"},
                               {TGIS_FileSetStep::Replaced, -1, "new"}};
  for (const TFormat& f : formats) {
    for (const TKillPoint& p : points) {
      SCOPED_TRACE(std::string(f.File) + " " + IntToStr(int(p.step) * 10 + p.member));
      TTempDir dir("fileset-layer");
      const std::string path = dir / f.File;
      f.Save(path, 5, 0);
      const auto old = f.Read(path);
      ASSERT_EQ(old.size(), 5u);
      const int status = InChild([&] {
        TGIS_FileSet::SetStepHook([&](TGIS_FileSetStep step, int member) {
          if (step == p.step && member == p.member) ::raise(SIGKILL);
          return 0;
        });
        f.Save(path, 5, 0.5);
        return 0;
      });
      if (WIFEXITED(status)) continue; // a set of one member never reaches member 1
      ASSERT_TRUE(WIFSIGNALED(status));
      ASSERT_TRUE(FileExists(path + "~commit"));
      const auto now = f.Read(path);
      ASSERT_EQ(now.size(), 5u);
      EXPECT_EQ(now[0], 0.5);
      EXPECT_FALSE(FileExists(path + "~commit"));
    }
  }
}
