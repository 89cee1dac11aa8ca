// The words of an SQL text, past its literals, quoted names and comments.
#include "platform/data/SqlWords.h"

#include <cstddef>

namespace data::detail {
namespace {

bool IsNameStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}
bool IsNamePart(char c) {
  return IsNameStart(c) || (c >= '0' && c <= '9') || c == '$';
}
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The position past the literal or quoted name that starts at `i` with
// `quote`: a doubled quote stands for itself, a backslash escapes the next
// character where `backslashes`.
std::size_t PastQuoted(std::string_view s, std::size_t i, char quote, bool backslashes) {
  for (++i; i < s.size(); ++i) {
    if (backslashes && s[i] == '\\') {
      ++i;
    } else if (s[i] == quote) {
      if (i + 1 < s.size() && s[i + 1] == quote)
        ++i;
      else
        return i + 1;
    }
  }
  return s.size();
}

// The position past the block comment that starts at `i` ("/*"), comments
// nested in it included.
std::size_t PastBlockComment(std::string_view s, std::size_t i) {
  int depth = 0;
  while (i < s.size()) {
    if (s.compare(i, 2, "/*") == 0) {
      ++depth;
      i += 2;
    } else if (s.compare(i, 2, "*/") == 0) {
      i += 2;
      if (--depth == 0) return i;
    } else {
      ++i;
    }
  }
  return s.size();
}

// The length of the dollar quote's tag ("$", a name without '$', "$") that
// starts at `i`; 0 where none does ("$1" is a parameter).
std::size_t DollarTag(std::string_view s, std::size_t i) {
  std::size_t j = i + 1;
  if (j < s.size() && IsNameStart(s[j]))
    while (j < s.size() && IsNamePart(s[j]) && s[j] != '$') ++j;
  return j < s.size() && s[j] == '$' ? j + 1 - i : 0;
}

} // namespace

std::vector<std::string> SqlWords(std::string_view sql) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    if (IsSpace(c)) {
      ++i;
    } else if (sql.compare(i, 2, "--") == 0) {
      const std::size_t end = sql.find('\n', i);
      i = end == std::string_view::npos ? sql.size() : end + 1;
    } else if (sql.compare(i, 2, "/*") == 0) {
      i = PastBlockComment(sql, i);
    } else if (c == '\'' || c == '"') {
      i = PastQuoted(sql, i, c, false);
    } else if (c == '$' && DollarTag(sql, i) > 0) {
      const std::string_view tag = sql.substr(i, DollarTag(sql, i));
      const std::size_t end = sql.find(tag, i + tag.size());
      i = end == std::string_view::npos ? sql.size() : end + tag.size();
    } else if (IsNamePart(c) && c != '$') {
      std::size_t j = i;
      while (j < sql.size() && IsNamePart(sql[j])) ++j;
      if ((c == 'E' || c == 'e') && j == i + 1 && j < sql.size() && sql[j] == '\'') {
        i = PastQuoted(sql, j, '\'', true); // E'...': backslash escapes
        continue;
      }
      std::string word(sql.substr(i, j - i));
      for (char& w : word)
        if (w >= 'a' && w <= 'z') w = static_cast<char>(w - 'a' + 'A');
      words.push_back(std::move(word));
      i = j;
    } else {
      words.emplace_back(1, c);
      ++i;
    }
  }
  return words;
}

bool LocksRows(std::string_view sql) {
  const std::vector<std::string> w = SqlWords(sql);
  const auto at = [&](std::size_t i, const char* word) { return i < w.size() && w[i] == word; };
  for (std::size_t i = 0; i < w.size(); ++i) {
    if (w[i] != "FOR") continue;
    if (at(i + 1, "UPDATE") || at(i + 1, "SHARE")) return true;
    if (at(i + 1, "NO") && at(i + 2, "KEY") && at(i + 3, "UPDATE")) return true;
    if (at(i + 1, "KEY") && at(i + 2, "SHARE")) return true;
  }
  return false;
}

bool IsPlainSelect(std::string_view sql) {
  const std::vector<std::string> w = SqlWords(sql);
  if (w.empty() || w[0] != "SELECT") return false;
  for (const std::string& word : w)
    if (word == "INTO") return false;
  return true;
}

bool TakesTablesAlone(std::string_view sql) {
  // Its first words, an opening parenthesis between them aside.
  std::vector<std::string> words;
  for (std::string& w : SqlWords(sql)) {
    if (w == "(") continue;
    if (!IsNameStart(w[0]) || words.size() == 3) break;
    words.push_back(std::move(w));
  }
  if (words.empty()) return false;
  static const char* const kAlone[] = {"ALTER", "DROP",    "TRUNCATE", "LOCK",
                                       "VACUUM", "CLUSTER", "REINDEX",  "REFRESH"};
  for (const char* w : kAlone)
    if (words[0] == w) return true;
  if (words[0] != "CREATE" || words.size() < 2) return false;
  return words[1] == "TRIGGER" || words[1] == "RULE" || words[1] == "OR" ||
         (words.size() > 2 && words[1] == "CONSTRAINT" && words[2] == "TRIGGER");
}

} // namespace data::detail
