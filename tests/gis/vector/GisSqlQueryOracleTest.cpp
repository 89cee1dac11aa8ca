// The query language against oracles: random arithmetic and comparisons
// against SQLite's evaluation, LIKE against a reference matcher and SQLite.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tests/gis/vector/GisSqlQueryTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/Oracles.h"

namespace {

// Runs one "select <expr>;" per expression in one sqlite3 process; one output
// line per expression ("" for NULL). Empty when sqlite3 is not there.
std::vector<std::string> SqliteResults(const std::vector<std::string>& exprs) {
  // The script goes to a temporary file fed to the shell; stderr is merged, so an error message
  // also becomes an output line and breaks the one-line-per-expression count.
  const sktest::TTempDir dir("sql-oracle");
  std::string text;
  for (const std::string& e : exprs)
    text += "select " + e + ";\n";
  const std::string script = dir.Write("script.sql", text);
  std::string cmd = "sqlite3 :memory: < " + script + " 2>&1";
  std::vector<std::string> out;
  // If popen fails, the result stays empty, which callers treat as sqlite3 being absent.
  if (std::FILE* p = popen(cmd.c_str(), "r")) {
    std::string line;
    // A final piece of text with no closing newline is never pushed, so only complete lines count.
    for (int c; (c = std::fgetc(p)) != EOF;) {
      if (c == '\n') {
        out.push_back(line);
        line.clear();
      } else {
        line.push_back(static_cast<char>(c));
      }
    }
    pclose(p);
  }
  return out;
}

bool HaveSqlite() {
  // Availability is judged by the exact output, a single line "1".
  return SqliteResults({"1"}) == std::vector<std::string>{"1"};
}

// Literals are exact binary fractions (quarters) so that sums and products
// agree exactly wherever the grouping differs.
std::string Literal(std::mt19937& rng) {
  static const char* fractions[] = {".0", ".25", ".5", ".75"};
  // A whole part of 0 to 12 plus a quarter suffix, e.g. 7 and ".25" give "7.25"; two digits fit
  // easily in buf.
  int whole = std::uniform_int_distribution<int>(0, 12)(rng);
  char buf[8];
  auto r = std::to_chars(buf, buf + sizeof buf, whole);
  return std::string(buf, r.ptr) + fractions[rng() % 4];
}

std::string Arith(std::mt19937& rng, int depth, bool division) {
  int pick = std::uniform_int_distribution<int>(0, 9)(rng);
  // Picks 0 to 2 (three in ten) give a literal, 3 a negation, 4 parentheses, 5 to 9 a binary
  // operator; depth 0 always ends in a literal.
  if (depth == 0 || pick < 3) return Literal(rng);
  if (pick == 3) return "- " + Arith(rng, depth - 1, division);
  if (pick == 4) return "(" + Arith(rng, depth - 1, division) + ")";
  static const char* ops[] = {" + ", " - ", " * ", " / "};
  // Without division only the first three operators are drawn, so comparison operands never divide
  // by zero and never yield NULL.
  const char* op = ops[rng() % (division ? 4 : 3)];
  return Arith(rng, depth - 1, division) + op + Arith(rng, depth - 1, division);
}

bool ParseDouble(const std::string& s, double& d) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), d);
  // Succeeds only when the whole string is consumed, so trailing text such as an error message is
  // rejected.
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

TEST_F(GisSqlQueryTest, ArithmeticAndComparisonsAgreeWithSqlite) {
  SK_REQUIRE_ORACLE(HaveSqlite(), "sqlite3", "sqlite3");
  std::mt19937 rng(2024);
  std::vector<std::string> numeric, compare;
  for (int k = 0; k < 1500; ++k)
    numeric.push_back(Arith(rng, 4, true));
  static const char* cmps[] = {" < ", " <= ", " > ", " >= ", " = ", " <> "};
  for (int k = 0; k < 1500; ++k)
    compare.push_back(Arith(rng, 3, false) + cmps[rng() % 6] + Arith(rng, 3, false));

  std::vector<std::string> all = numeric;
  all.insert(all.end(), compare.begin(), compare.end());
  std::vector<std::string> oracle = SqliteResults(all);
  // A count mismatch means sqlite3 printed extra lines, e.g. errors.
  ASSERT_EQ(oracle.size(), all.size());

  FakeLayer layer;
  TGIS_SqlQuery q;
  const double ND = 1e300;
  for (size_t k = 0; k < all.size(); ++k) {
    SCOPED_TRACE(all[k]);
    q.SetText(all[k]);
    if (k < numeric.size()) {
      // ND comes back when the expression has no value; SQLite prints an empty line for NULL in
      // that case.
      double got = q.EvaluateNumber(nullptr, ND, layer);
      if (oracle[k].empty()) { // NULL: division by zero
        EXPECT_EQ(got, ND);
        continue;
      }
      double want = 0;
      ASSERT_TRUE(ParseDouble(oracle[k], want)) << oracle[k];
      EXPECT_NEAR(got, want, 1e-9 * std::max(1.0, std::fabs(want)));
    } else {
      bool withTrue = q.EvaluateBoolean(nullptr, true, layer);
      bool withFalse = q.EvaluateBoolean(nullptr, false, layer);
      // Evaluating with both defaults and requiring equal answers shows that the default was not
      // used and the comparison had a real value.
      ASSERT_EQ(withTrue, withFalse);
      // SQLite prints booleans as 1 or 0.
      EXPECT_EQ(withTrue ? "1" : "0", oracle[k]);
    }
  }
}

// The LIKE rules written out plainly: "%" any run, "_" one character, others
// themselves without regard to ASCII letter case; the whole text must match.
bool ReferenceLike(const std::string& t, const std::string& p) {
  // m[i][j] is 1 when the first i text characters match the first j pattern characters; with no
  // text, only a leading run of '%' matches.
  std::vector<std::vector<char>> m(t.size() + 1, std::vector<char>(p.size() + 1, 0));
  m[0][0] = 1;
  for (size_t j = 1; j <= p.size(); ++j)
    m[0][j] = p[j - 1] == '%' && m[0][j - 1];
  for (size_t i = 1; i <= t.size(); ++i)
    for (size_t j = 1; j <= p.size(); ++j) {
      char pc = p[j - 1], tc = t[i - 1];
      if (pc == '%')
        m[i][j] = m[i][j - 1] || m[i - 1][j];
      else if (pc == '_' || std::tolower(pc) == std::tolower(tc))
        m[i][j] = m[i - 1][j - 1];
    }
  // An empty text never matches, even against "%"; the last check of the LIKE test expects the
  // same.
  return !t.empty() && m[t.size()][p.size()];
}

TEST_F(GisSqlQueryTest, LikeAgreesWithReferenceAndSqlite) {
  std::mt19937 rng(99);
  // The text holds literal '_' so patterns can test it; the pattern doubles '%' and '_' to draw
  // them more often.
  const std::string textChars = "abAB_", patternChars = "aAb%%__";
  std::vector<std::pair<std::string, std::string>> cases;
  for (int k = 0; k < 3000; ++k) {
    std::string t, p;
    // Text length is at least 1, so the reference's empty-text rule only comes up in the final
    // explicit check.
    int tl = std::uniform_int_distribution<int>(1, 45)(rng);
    int pl = std::uniform_int_distribution<int>(0, 40)(rng);
    for (int i = 0; i < tl; ++i)
      t += textChars[rng() % textChars.size()];
    for (int i = 0; i < pl; ++i)
      p += patternChars[rng() % patternChars.size()];
    // Each text character becomes '_' one time in four, else '%' one time in five, else stays
    // itself; a '%' can match its own character, so such patterns always match.
    if (k % 3 == 0) { // make many of them match: a pattern cut from the text
      p.clear();
      for (char c : t)
        p += (rng() % 4 == 0) ? '_' : (rng() % 5 == 0 ? '%' : c);
    }
    cases.emplace_back(t, p);
  }
  // Fixed cases: a literal underscore before a shorter pattern, a trailing '%' matching nothing,
  // 70 '_' then a B of other case, and '%' on both ends of a long run.
  cases.emplace_back("_AB", "AB");
  cases.emplace_back("AB", "AB%");
  cases.emplace_back(std::string(70, 'a') + "b", std::string(70, '_') + "B");
  cases.emplace_back(std::string(70, 'a'), "%" + std::string(69, 'a') + "%");

  std::vector<std::string> exprs;
  for (auto& [t, p] : cases)
    exprs.push_back("'" + t + "' LIKE '" + p + "'");
  std::vector<std::string> oracle =
      sktest::OracleAvailable(HaveSqlite(), "sqlite3", "sqlite3") ? SqliteResults(exprs) : std::vector<std::string>{};

  if (!oracle.empty()) {
    ASSERT_EQ(oracle.size(), cases.size());
  }
  FakeLayer layer;
  TGIS_SqlQuery q;
  int matches = 0;
  for (size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE(exprs[k]);
    q.SetText(exprs[k]);
    bool got = q.EvaluateBoolean(nullptr, false, layer);
    EXPECT_EQ(got, ReferenceLike(cases[k].first, cases[k].second));
    if (!oracle.empty()) {
      EXPECT_EQ(got ? "1" : "0", oracle[k]);
    }
    matches += got;
  }
  // The cut-from-text cases, about a third of the 3000, always match, so this bound holds easily.
  EXPECT_GT(matches, 500); // the property is exercised on both outcomes
  q.SetText("'' LIKE '%'");
  // The true default is passed, yet the answer must be false: the empty text is a defined
  // non-match.
  EXPECT_FALSE(q.EvaluateBoolean(nullptr, true, layer));
}

} // namespace
