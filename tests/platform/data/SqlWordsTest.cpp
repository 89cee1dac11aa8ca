// The words of a query as PostgreSQL reads them: what decides whether a
// walk is read through a cursor and whether that cursor is held past the
// commit. Literals, quoted names and comments hold no keyword; keywords
// match in any case, apart by any whitespace or comment.
#include "platform/data/SqlWords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using data::detail::IsPlainSelect;
using data::detail::LocksRows;
using data::detail::SqlWords;
using data::detail::TakesTablesAlone;

// Each word comes back upper-cased. A run of letters, digits, underscores and dollar signs stays
// one word, and every other sign stands alone, so ">=" gives ">" then "=", and "10.5" gives "10",
// ".", "5". Anything unterminated swallows the rest of the text, so no keyword after it is seen.
TEST(SqlWordsTest, TheWordsLeaveOutLiteralsQuotedNamesAndComments) {
  // Each row pairs a label for the trace with the input and its expected result. The other tests
  // below use the same shape.
  struct TCase {
    const char* Name;
    const char* Sql;
    std::vector<std::string> Words;
  };
  // "name'x'" shows that a longer word ending in e leaves the literal plain, unlike a lone E or e.
  // "$1" comes out as "$" and "1" rather than opening a dollar quote.
  const TCase cases[] = {
      {"names upper-cased, numbers and signs as written", "select a_1,B$2 from t where x>=10.5",
       {"SELECT", "A_1", ",", "B$2", "FROM", "T", "WHERE", "X", ">", "=", "10", ".", "5"}},
      {"a literal with a doubled quote", "a 'it''s for update' b", {"A", "B"}},
      {"a backslash in a plain literal ends nothing", R"(a 'c:\' b)", {"A", "B"}},
      {"an escaped literal", R"(a E'it\'s for update\\' b)", {"A", "B"}},
      {"an escaped literal in lower case", R"(a e'\'' b)", {"A", "B"}},
      {"a name ending in e before a literal", "a name'x' b", {"A", "NAME", "B"}},
      {"a quoted name with a doubled quote", R"(a "for ""update" b)", {"A", "B"}},
      {"a line comment", "a -- for update\nb", {"A", "B"}},
      {"a nested block comment", "a /* x /* for update */ y */ b", {"A", "B"}},
      {"a dollar-quoted literal", "a $$it's for update$$ b", {"A", "B"}},
      {"a tagged dollar-quoted literal holding another tag", "a $q$ $$ for update $x$ $q$ b", {"A", "B"}},
      {"a parameter is no dollar quote", "a = $1 and b = $2", {"A", "=", "$", "1", "AND", "B", "=", "$", "2"}},
      {"an unterminated literal runs to the end", "a 'for update", {"A"}},
      {"an unterminated comment runs to the end", "a /* for update", {"A"}},
      {"an unterminated dollar quote runs to the end", "a $t$ for update", {"A"}},
  };
  for (const TCase& test : cases) {
    // The case name is attached to any failure in this loop, and the streamed query shows the
    // exact input, so a failing row is named without stopping the rest.
    SCOPED_TRACE(test.Name);
    // Comparing whole vectors checks count and order too, so a stray word leaking out of a literal
    // fails even when every expected word is present.
    EXPECT_EQ(SqlWords(test.Sql), test.Words) << test.Sql;
  }
}

// FOR and a lock strength count as neighbouring words when any whitespace or a comment lies
// between them, and NO KEY UPDATE or KEY SHARE may follow FOR. The same letters inside literals,
// quoted names, comments or longer names such as for_update never count.
TEST(SqlWordsTest, ALockingClauseIsFoundByItsWordsAlone) {
  struct TCase {
    const char* Name;
    const char* Sql;
    bool Locks;
  };
  // The clause may come after LIMIT and be followed by OF, NOWAIT or SKIP LOCKED, so it need not
  // end the statement.
  const TCase cases[] = {
      {"none", "SELECT * FROM t", false},
      {"for update", "SELECT * FROM t FOR UPDATE", true},
      {"lower case", "select * from t for update nowait", true},
      {"apart by a line break", "SELECT * FROM t FOR\nUPDATE", true},
      {"apart by a tab", "SELECT * FROM t FOR\tUPDATE", true},
      {"apart by two blanks", "SELECT * FROM t FOR  SHARE", true},
      {"apart by a comment", "SELECT * FROM t FOR/* rows */UPDATE", true},
      {"apart by a line comment", "SELECT * FROM t FOR -- rows\n UPDATE", true},
      {"for no key update", "SELECT * FROM t FOR NO\n KEY UPDATE", true},
      {"for key share", "SELECT * FROM t FOR\r\nKEY\tSHARE OF t SKIP LOCKED", true},
      {"after the limit", "SELECT * FROM t LIMIT 5 FOR SHARE", true},
      {"in a literal", "SELECT * FROM t WHERE name = 'for update'", false},
      {"in an escaped literal", R"(SELECT * FROM t WHERE name = E'\' for share')", false},
      {"in a dollar-quoted literal", "SELECT * FROM t WHERE name = $n$for update$n$", false},
      {"in a quoted name", R"(SELECT "for update" FROM t)", false},
      {"in a comment", "SELECT * FROM t -- not for update\n", false},
      {"in a block comment", "SELECT * FROM t /* for update */", false},
      {"names that hold the words", "SELECT for_update, update_for FROM t", false},
      {"for alone", "SELECT * FROM t WHERE a = 'x' OR b IN (SELECT b FROM u)", false},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    EXPECT_EQ(LocksRows(test.Sql), test.Locks) << test.Sql;
  }
}

// SELECT must be the first word after any blanks or comments, with no INTO word anywhere. A WITH
// query, an INSERT feeding from a SELECT, and empty text all give false.
TEST(SqlWordsTest, APlainSelectIsASelectWithoutInto) {
  struct TCase {
    const char* Name;
    const char* Sql;
    bool Plain;
  };
  // "SELECT*" is plain because the star is its own word, while "SELECTED" is one longer word and
  // so is no SELECT.
  const TCase cases[] = {
      {"a select", "SELECT id FROM t", true},
      {"lower case, after blanks", "  \n select id from t", true},
      {"a star right after select", "SELECT* FROM t", true},
      {"after a comment", "/* walk */ SELECT id FROM t", true},
      {"into a table", "SELECT id INTO copy FROM t", false},
      {"into apart by a line break", "SELECT id\nINTO\ncopy FROM t", false},
      {"into in lower case", "select id into copy from t", false},
      {"a name holding into", "SELECT into_x, x_into FROM t", true},
      {"into in a literal", "SELECT id FROM t WHERE a = 'INTO'", true},
      {"into in a quoted name", R"(SELECT "into" FROM t)", true},
      {"into in a comment", "SELECT id FROM t -- into\n", true},
      {"a name starting with select", "SELECTED FROM t", false},
      {"an insert", "INSERT INTO t SELECT * FROM u", false},
      {"a common table expression", "WITH a AS (SELECT 1) SELECT * FROM a", false},
      {"an update", "UPDATE t SET a = 1", false},
      {"empty", "", false},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    EXPECT_EQ(IsPlainSelect(test.Sql), test.Plain) << test.Sql;
  }
}

// Only the leading words decide, after comments and an opening bracket: ALTER, DROP, TRUNCATE,
// LOCK, VACUUM, REFRESH, or CREATE followed by TRIGGER, CONSTRAINT TRIGGER, OR REPLACE VIEW or
// RULE. CREATE TABLE and CREATE INDEX do not count.
TEST(SqlWordsTest, AStatementTakesItsTablesAloneByItsFirstWords) {
  struct TCase {
    const char* Name;
    const char* Sql;
    bool Alone;
  };
  const TCase cases[] = {
      {"alter", "ALTER TABLE t ADD COLUMN a INT", true},
      {"drop, lower case", "  drop table t", true},
      {"truncate", "TRUNCATE t", true},
      {"lock", "LOCK TABLE t IN ACCESS EXCLUSIVE MODE", true},
      {"maintenance", "VACUUM FULL t", true},
      {"refresh", "REFRESH MATERIALIZED VIEW v", true},
      {"a trigger", "CREATE TRIGGER g AFTER INSERT ON t EXECUTE FUNCTION f()", true},
      {"a constraint trigger", "CREATE CONSTRAINT TRIGGER g AFTER INSERT ON t", true},
      {"a view replaced", "CREATE OR REPLACE VIEW v AS SELECT 1", true},
      {"a rule", "CREATE RULE r AS ON INSERT TO t DO NOTHING", true},
      {"after a comment", "/* grow */ ALTER TABLE t ADD a INT", true},
      {"after a line comment", "-- grow\nALTER TABLE t ADD a INT", true},
      {"in brackets", "(ALTER TABLE t ADD a INT)", true},
      {"a new table", "CREATE TABLE t (a INT)", false},
      {"a new index", "CREATE INDEX i ON t (a)", false},
      {"rows changed", "UPDATE t SET a = 1", false},
      {"a select naming alter", "SELECT alter_x FROM t", false},
      {"a word holding alter", "ALTERED t", false},
      {"in a literal", "SELECT 'ALTER TABLE t'", false},
      {"empty", "", false},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    EXPECT_EQ(TakesTablesAlone(test.Sql), test.Alone) << test.Sql;
  }
}

} // namespace
