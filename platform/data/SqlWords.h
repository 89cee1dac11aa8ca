// The words of an SQL text as the server reads them, and what the engines
// decide by them (internal to platform/data).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace data::detail {

/// The tokens of `sql` in order: names and keywords upper-cased (ASCII
/// letters), numbers as written, any other character alone. String
/// literals ('...', E'...', $tag$...$tag$), quoted names ("...") and
/// comments (--, nested /* */) give no token; an unterminated one runs to
/// the end of the text.
std::vector<std::string> SqlWords(std::string_view sql);

/// Whether the query locks the rows it reads (FOR UPDATE, FOR NO KEY
/// UPDATE, FOR SHARE, FOR KEY SHARE): its cursor may not be held past the
/// commit.
bool LocksRows(std::string_view sql);

/// Whether the text is a SELECT that a cursor can read (no SELECT INTO).
bool IsPlainSelect(std::string_view sql);

/// Whether a statement takes a lock that a reader of its table keeps it
/// from (ACCESS EXCLUSIVE and the like): a change of a table's definition
/// (ALTER, DROP, TRUNCATE, a trigger or rule made on it, a view replaced),
/// an explicit LOCK, and the maintenance that rewrites a table. A new
/// table or index, and the changes of rows, wait for no reader.
bool TakesTablesAlone(std::string_view sql);

} // namespace data::detail
