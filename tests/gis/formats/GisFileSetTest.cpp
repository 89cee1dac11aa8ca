// The safe file set: killed at every step boundary, refused replaces, a kill
// during the rollback, a file-size limit and random kills during a large
// shapefile save; afterwards the old set or the new one is there, whole.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "gis/core/GisDefsPaths.h"
#include "gis/core/GisResource.h"
#include "gis/formats/GisFileSet.h"
#include "gis/formats/GisFormatsLayers.h"
#include "gis/formats/GisLayerDLG.h"
#include "gis/formats/GisLayerDXF.h"
#include "gis/formats/GisLayerGML.h"
#include "gis/formats/GisLayerMIF.h"
#include "gis/formats/GisLayerSHP.h"
#include "gis/viewer/GisRegistredLayers.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/SafeFiles.h"
#include "platform/rtl/Strings.h"
#include "tests/gis/formats/ErrorText.h"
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
    const std::string name = e.path().lexically_relative(root).string();
    if (e.is_symlink())
      seen[name] = "link to " + fs::read_symlink(e.path()).string();
    else if (e.is_regular_file())
      seen[name] = TTempDir::Read(e.path().string());
    else
      seen[name] = e.is_directory() ? "folder" : "fifo";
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

// A small layer of the kind its name says (a shapefile, a MIF pair or a
// drawing) at a name inside the folder.
void MakeSetFile(const TTempDir& root, const std::string& name) {
  const std::string path = root / name;
  const std::string kind = ExtractFileExt(path);
  if (kind == ".shp")
    MakePoints(path, 3, 0);
  else if (kind == ".mif")
    MakeMif(path);
  else
    root.Write(name, "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n");
}

} // namespace

// A marker lying beside a data set acts only where it proves that this set's
// own save wrote it: names outside the set, a way out of the folder, links,
// a marker that is no regular file, one without the identities of the files
// it names, or one whose files are not those it recorded are refused, the
// refusal names the marker, and every file stays as it was.
TEST(FileSet, AMarkerTheSetNeverWroteChangesNothing) {
  enum TMarkerAs { asFile, asLink, asFifo, asFolder };
  struct TCase {
    const char* Name;
    const char* Main; // "points.shp", "points.mif" or "x.dxf"
    const char* Marker;
    std::vector<std::pair<std::string, std::string>> Files; // in data/; "->x" makes a link to x
    TMarkerAs MarkerAs;
  } cases[] = {
      {"deletes beside", "points.shp", "rollback\n0 victim.txt\n0 notes.doc\n",
       {{"victim.txt", "mine"}, {"notes.doc", "also mine"}}, asFile},
      {"replaces beside", "points.mif", "commit\n1 report.txt\n",
       {{"report.txt", "the report"}, {"report.txt~tmp", "a stranger's report"}}, asFile},
      {"through ..", "points.shp", "rollback\n0 points.shx\n0 ../outside/points.dbf\n", {}, asFile},
      {"parent itself", "points.shp", "rollback\n0 ..\n", {}, asFile},
      {"backup is a link", "points.shp", "rollback\n1 points.dbf\n",
       {{"points.~dbf", "->../outside/secret.dbf"}}, asFile},
      {"temporary is a link", "points.shp", "commit\n1 points.dbf\n",
       {{"points.dbf~tmp", "->../outside/secret.dbf"}}, asFile},
      {"member named twice", "points.shp", "rollback\n0 points.shx\n0 points.shx\n", {}, asFile},
      {"marker is a link", "points.shp", "rollback\n0 points.dbf\n", {}, asLink},
      // Only the set's own names, but no save of this set wrote them.
      {"own names deleting the set", "points.shp",
       "rollback\n0 points.shp\n0 points.shx\n0 points.dbf\n", {}, asFile},
      {"own name deleting a drawing", "x.dxf", "rollback\n0 x.dxf\n", {}, asFile},
      {"own names replacing the table", "points.shp", "rollback\n1 points.dbf\n",
       {{"points.~dbf", "a stranger's table"}}, asFile},
      {"own names with made-up identities", "points.shp",
       "rollback\n0 2049 12 100 0 0 0 points.shp\n0 2049 13 100 0 0 0 points.dbf\n", {},
       asFile},
      {"own names with a made-up backup", "points.mif",
       "rollback\n1 2049 12 100 2049 14 100 points.mid\n", {{"points.~mid", "stranger"}}, asFile},
      {"own temporary with a made-up identity", "points.shp",
       "commit\n1 2049 12 100 2049 14 100 points.dbf\n", {{"points.dbf~tmp", "a stranger's table"}},
       asFile},
      {"cut short", "points.shp", "rollback\n0 2049 12 100 0 0 0 points.shp", {}, asFile},
      {"empty", "points.shp", "", {}, asFile},
      {"marker is a fifo", "points.mif", "", {}, asFifo},
      {"marker is a folder", "x.dxf", "", {}, asFolder},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempDir root("fileset-hostile");
    std::filesystem::create_directory(root / "data");
    std::filesystem::create_directory(root / "outside");
    root.Write("outside/secret.dbf", "somebody else's table");
    root.Write("outside/points.dbf", "another table");
    const std::string main = root / ("data/" + std::string(c.Main));
    const std::string kind = ExtractFileExt(main);
    MakeSetFile(root, "data/" + std::string(c.Main));
    for (const auto& [name, bytes] : c.Files) {
      if (bytes.rfind("->", 0) == 0)
        std::filesystem::create_symlink(bytes.substr(2), root / ("data/" + name));
      else
        root.Write("data/" + name, bytes);
    }
    const std::string marker = main + "~commit";
    switch (c.MarkerAs) {
    case asLink:
      root.Write("outside/other~commit", c.Marker);
      std::filesystem::create_symlink("../outside/other~commit", marker);
      break;
    case asFifo:
      ASSERT_EQ(::mkfifo(marker.c_str(), 0600), 0);
      break;
    case asFolder:
      std::filesystem::create_directory(marker);
      break;
    case asFile:
      root.Write("data/" + std::string(c.Main) + "~commit", c.Marker);
      break;
    }
    const auto before = Snapshot(root.Path());
    try {
      if (kind == ".shp") {
        TGIS_LayerSHP layer;
        layer.SetPath(main);
        layer.Open();
      } else if (kind == ".mif") {
        TGIS_LayerMIF layer;
        layer.SetPath(main);
        layer.Open();
      } else {
        TGIS_LayerDXF layer;
        layer.SetPath(main);
        layer.Open();
      }
      ADD_FAILURE() << "opened";
    } catch (const EGIS_Exception& e) {
      EXPECT_EQ(std::string(e.what()).substr(0, 4), "0034") << e.what();
      EXPECT_EQ(e.ErrorText(), marker);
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
      {"p.gml", SavePoints<TGIS_LayerGML>, PointXs<TGIS_LayerGML>},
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

namespace {

/// Every name a layer of `main` touches when it opens and saves: its finals,
/// their temporaries and backups, the marker and the marker's temporary.
std::vector<std::string> TouchedNames(const std::string& main, const std::vector<std::string>& exts) {
  std::vector<std::string> names;
  for (const std::string& ext : exts) {
    const std::string final = ChangeFileExt(main, ext);
    names.push_back(final);
    names.push_back(final + "~tmp");
    names.push_back(GisBackupFileName(final));
  }
  names.push_back(main + "~commit");
  names.push_back(main + "~commit~tmp");
  return names;
}

enum class THostile { LinkInside, LinkOutside, Dangling, HardLink, Fifo, Folder };

struct THostileKind {
  const char* Name;
  THostile What;
};

const THostileKind kHostileKinds[] = {
    {"link inside", THostile::LinkInside}, {"link outside", THostile::LinkOutside},
    {"dangling link", THostile::Dangling}, {"hard link", THostile::HardLink},
    {"fifo", THostile::Fifo},              {"folder", THostile::Folder},
};

/// Puts `what` at `at` (removing what was there). A link or hard link leads
/// to a copy of what lay there (or to other bytes), inside data/ or in
/// outside/.
void PutHostile(const TTempDir& root, const std::string& at, THostile what) {
  namespace fs = std::filesystem;
  const std::string name = ExtractFileName(at);
  const std::string bytes = FileExists(at) ? TTempDir::Read(at) : "bytes that are no member";
  std::error_code ignored;
  fs::remove(at, ignored);
  switch (what) {
  case THostile::LinkInside:
    root.Write("data/copy-" + name, bytes);
    fs::create_symlink("copy-" + name, at);
    break;
  case THostile::LinkOutside:
    root.Write("outside/" + name, bytes);
    fs::create_symlink("../outside/" + name, at);
    break;
  case THostile::Dangling:
    fs::create_symlink("../outside/none-" + name, at);
    break;
  case THostile::HardLink:
    root.Write("outside/" + name, bytes);
    fs::create_hard_link(root / ("outside/" + name), at);
    break;
  case THostile::Fifo:
    ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
    break;
  case THostile::Folder:
    fs::create_directory(at);
    break;
  }
}

/// What lies outside the set: outside/ and the copies in data/.
std::map<std::string, std::string> Beyond(const TTempDir& root) {
  std::map<std::string, std::string> seen;
  for (const auto& [name, bytes] : Snapshot(root.Path()))
    if (name.rfind("outside/", 0) == 0 || name.rfind("data/copy-", 0) == 0) seen[name] = bytes;
  return seen;
}

struct TWritingFormat {
  const char* File;
  std::vector<std::string> Exts;
  void (*Save)(const std::string&, int, double);
  std::vector<double> (*Read)(const std::string&);
};

} // namespace

// Whatever lies at a name a layer touches (a link inside or outside the
// folder, a dangling one, a hard link to a file beyond the set, a FIFO, a
// folder), opening and saving every writing format changes no byte outside
// the set, never waits, and a refusal names the file in the way; a save
// that succeeds leaves regular files of its own that read back.
TEST(FileSet, WhatLiesAtANameNeitherHangsNorLeaksOutOfTheSet) {
  const TWritingFormat formats[] = {
      {"p.shp", {".shp", ".shx", ".dbf", ".cpg"}, SavePoints<TGIS_LayerSHP>, PointXs<TGIS_LayerSHP>},
      {"p.mif", {".mif", ".mid"}, SavePoints<TGIS_LayerMIF>, PointXs<TGIS_LayerMIF>},
      {"p.dxf", {".dxf"}, SavePoints<TGIS_LayerDXF>, PointXs<TGIS_LayerDXF>},
      {"p.dlg", {".dlg"}, SavePoints<TGIS_LayerDLG>, PointXs<TGIS_LayerDLG>},
      {"p.gml", {".gml"}, SavePoints<TGIS_LayerGML>, PointXs<TGIS_LayerGML>},
  };
  for (const TWritingFormat& f : formats) {
    TTempDir probe("fileset-names");
    for (const std::string& name : TouchedNames(probe / f.File, f.Exts)) {
      for (const THostileKind& k : kHostileKinds) {
        const std::string bare = ExtractFileName(name);
        SCOPED_TRACE(bare + " as " + k.Name);
        TTempDir root("fileset-names");
        std::filesystem::create_directory(root / "data");
        std::filesystem::create_directory(root / "outside");
        const std::string path = root / ("data/" + std::string(f.File));
        f.Save(path, 4, 0);
        const std::string at = root / ("data/" + bare);
        PutHostile(root, at, k.What);
        const auto beyond = Beyond(root);
        for (const char* step : {"open", "save"}) {
          SCOPED_TRACE(step);
          try {
            if (std::string(step) == "open") {
              EXPECT_EQ(f.Read(path).size(), 4u);
            } else {
              f.Save(path, 6, 0.5);
              // A saved set is of regular files of its own, and reads back.
              for (const std::string& ext : f.Exts) {
                const std::string final = ChangeFileExt(path, ext);
                if (ext != ".cpg" || FileExists(final)) {
                  EXPECT_EQ(GetFileEntry(final).Kind, TFileEntry::Regular) << final;
                }
              }
              const auto xs = f.Read(path);
              ASSERT_EQ(xs.size(), 6u);
              EXPECT_EQ(xs[0], 0.5);
            }
          } catch (const Exception& e) {
            EXPECT_NE(std::string(e.what()).find(at), std::string::npos) << e.what();
          }
          EXPECT_EQ(Beyond(root), beyond);
        }
      }
    }
  }
}

// A save killed after its commit point leaves a marker that only fits the
// files as they were left: one swapped since (the final, its temporary or
// its backup) makes the next open refuse, naming the marker, and nothing
// changes; left alone, the same marker finishes the save.
TEST(FileSet, AnInterruptedSaveWhoseFilesChangedSinceIsRefused) {
  struct TCase {
    const char* Name;
    const char* File; // the file swapped after the kill; "" for none
    THostile What;
    bool Replace; // a new regular file of other bytes instead of `What`
  } cases[] = {
      {"left alone", "", THostile::Fifo, false},
      {"final replaced", "p.dbf", THostile::Fifo, true},
      {"temporary replaced", "p.dbf~tmp", THostile::Fifo, true},
      {"temporary a fifo", "p.dbf~tmp", THostile::Fifo, false},
      {"temporary a link", "p.shx~tmp", THostile::LinkOutside, false},
      {"replaced final a link", "p.shp", THostile::LinkInside, false},
      {"final a hard link", "p.dbf", THostile::HardLink, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempDir root("fileset-changed");
    std::filesystem::create_directory(root / "data");
    std::filesystem::create_directory(root / "outside");
    const std::string path = root / "data/p.shp";
    SavePoints<TGIS_LayerSHP>(path, 5, 0);
    // Killed before the table is replaced: p.shp is new, p.dbf still old.
    const int status = InChild([&] {
      TGIS_FileSet::SetStepHook([&](TGIS_FileSetStep step, int member) {
        if (step == TGIS_FileSetStep::Replace && member == 2) ::raise(SIGKILL);
        return 0;
      });
      SavePoints<TGIS_LayerSHP>(path, 5, 0.5);
      return 0;
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_TRUE(FileExists(path + "~commit"));
    if (*c.File != '\0') {
      const std::string at = root / ("data/" + std::string(c.File));
      if (c.Replace) {
        std::filesystem::remove(at);
        root.Write("data/" + std::string(c.File), "somebody else's bytes");
      } else {
        PutHostile(root, at, c.What);
      }
      const auto before = Snapshot(root.Path());
      try {
        PointXs<TGIS_LayerSHP>(path);
        ADD_FAILURE() << "opened";
      } catch (const EGIS_Exception& e) {
        EXPECT_EQ(std::string(e.what()).substr(0, 4), "0034") << e.what();
        EXPECT_EQ(e.ErrorText(), path + "~commit");
      }
      EXPECT_EQ(Snapshot(root.Path()), before);
    } else {
      const auto xs = PointXs<TGIS_LayerSHP>(path);
      ASSERT_EQ(xs.size(), 5u);
      EXPECT_EQ(xs[0], 0.5);
      EXPECT_FALSE(FileExists(path + "~commit"));
    }
  }
}

namespace {

/// What `body` returns, run in a child process that may not pass the
/// folders' permissions: as root (which any permission lets through) the
/// child first becomes the unprivileged user "nobody". "#child <status>" when
/// the child ends without an answer.
std::string AsUnprivilegedUser(const std::function<std::string()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return "#pipe";
  const int status = InChild([&] {
    ::close(fds[0]);
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 98;
    const std::string answer = body();
    const ssize_t n = ::write(fds[1], answer.data(), answer.size());
    ::close(fds[1]);
    return n == ssize_t(answer.size()) ? 0 : 97;
  });
  ::close(fds[1]);
  std::string out;
  char buffer[512];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
    out.append(buffer, std::size_t(n));
  ::close(fds[0]);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "#child " + IntToStr(status) + " " + out;
  return out;
}

} // namespace

// A folder the user may not enter, or a marker the user may not read, is
// reported with its cause, never as a damaged marker nor by a name that is
// not there; what the user may read opens as before.
TEST(FileSet, AFolderTheUserMayNotEnterIsReportedWithItsCause) {
  struct TCase {
    const char* Name;
    const char* Main;
    unsigned FolderMode;
    bool Marker;      // a marker of a save lies beside the set, unreadable
    bool MainBlocked; // the main file itself unreadable
    const char* Named; // the name the message must give ("" when it opens)
  };
  const std::vector<TCase> cases = {
      {"no entry at all", "points.shp", 0000, false, false, "points.shp\""},
      {"listed, not entered", "points.shp", 0444, false, false, "points.shp\""},
      {"MIF, no entry", "points.mif", 0000, false, false, "points.mif\""},
      {"DXF, no entry", "points.dxf", 0000, false, false, "points.dxf\""},
      {"entered, not listed", "points.shp", 0111, false, false, ""},
      {"open folder", "points.shp", 0755, false, false, ""},
      {"unreadable marker", "points.shp", 0755, true, false, "points.shp~commit\""},
      {"unreadable file", "points.shp", 0755, false, true, "points.shp\""},
  };
  GisFormatsRegisterLayers();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempDir root("fileset-denied");
    ASSERT_EQ(::chmod(root.Path().c_str(), 0755), 0);
    std::filesystem::create_directory(root / "data");
    const std::string main = root / ("data/" + std::string(c.Main));
    MakeSetFile(root, "data/" + std::string(c.Main));
    for (const auto& entry : std::filesystem::directory_iterator(root / "data"))
      ::chmod(entry.path().c_str(), 0644);
    if (c.Marker) {
      const std::string marker = root.Write("data/" + std::string(c.Main) + "~commit", "x");
      ASSERT_EQ(::chmod(marker.c_str(), 0), 0);
    }
    if (c.MainBlocked) {
      ASSERT_EQ(::chmod(main.c_str(), 0), 0);
    }
    ASSERT_EQ(::chmod((root / "data").c_str(), c.FolderMode), 0);
    const std::string message = AsUnprivilegedUser([&] {
      return fmttest::ErrorText([&] {
        auto layer = GisCreateLayer("l", main);
        if (layer == nullptr) throw Exception("no layer for " + main);
        layer->Open();
      });
    });
    ::chmod((root / "data").c_str(), 0755);
    if (*c.Named == '\0') {
      EXPECT_EQ(message, "");
      continue;
    }
    EXPECT_NE(message.find("/data/" + std::string(c.Named)), std::string::npos) << message;
    EXPECT_NE(message.find("Permission denied"), std::string::npos) << message;
    EXPECT_EQ(message.find("wrong format"), std::string::npos) << message;
  }
}
