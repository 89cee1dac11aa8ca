// TSAXXMLReader: expat's callbacks turned into SAX2 events.
#include "platform/xml/Sax.h"

#include <expat.h>

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <stdexcept>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/rtl/CodePages.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

// Scans only the first count_ items, so items left in the vector after clear never match; when a
// qualified name repeats, the first one wins.
int TSAXAttributes::getIndexFromQName(std::string_view qName) const {
  for (std::size_t i = 0; i < count_; ++i)
    if (items_[i].QName == qName) return int(i);
  return -1;
}

const TSAXAttributes::TItem& TSAXAttributes::Item(int index) const {
  // The bound is count_, not items_.size(): after clear the vector still holds the old items, and
  // they must read as out of range.
  if (index < 0 || std::size_t(index) >= count_)
    throw std::out_of_range("attribute index " + IntToStr(index) + " out of range");
  return items_[std::size_t(index)];
}

void TSAXAttributes::addAttribute(const std::string& uri, const std::string& localName,
                                  const std::string& qName, const std::string& type,
                                  const std::string& value) {
  // Items are reused in place and one is appended only when this start tag has more attributes
  // than any before it, so the assignments below can keep the strings' room.
  if (count_ == items_.size()) items_.emplace_back();
  TItem& item = items_[count_++];
  item.Uri = uri;
  item.Local = localName;
  item.QName = qName;
  item.Type = type;
  item.Value = value;
}

namespace {

constexpr char NS_SEPARATOR = '\x01';

/// A name as expat gives it with triplets: "uri\1local\1prefix", "uri\1local"
/// or "local".
void SplitName(const char* name, std::string& uri, std::string& local, std::string& qName) {
  // Examples: "u\1a\1p" gives uri "u", local "a", qName "p:a"; "u\1a" gives uri "u" and qName "a";
  // "a" gives an empty uri and "a" for both names.
  const char* a = std::strchr(name, NS_SEPARATOR);
  if (a == nullptr) {
    uri.clear();
    local = name;
    qName = name;
    return;
  }
  uri.assign(name, a);
  const char* b = std::strchr(a + 1, NS_SEPARATOR);
  if (b == nullptr) {
    local = a + 1;
    qName = local;
  } else {
    local.assign(a + 1, b);
    // Expat puts the prefix last, so the qualified name is rebuilt as prefix, colon, local name.
    qName.assign(b + 1);
    qName += ':';
    qName += local;
  }
}

/// The three names of an expat name.
struct TSplitName {
  std::string Uri, Local, QName;
};

/// Expat's names split once each: a document repeats a few element and
/// attribute names many times. Bounded (names up to 256 bytes, 4096 of
/// them); beyond, a name is split again at every use.
class TNameCache {
public:
  /// The split name; `kept` tells whether it stays valid (remembered) or is
  /// overwritten by the next name that is not.
  const TSplitName& Get(const char* name, bool* kept = nullptr) {
    // A name found in the map is always remembered, so kept starts true.
    if (kept != nullptr) *kept = true;
    const std::string_view key(name);
    const auto found = names_.find(key);
    if (found != names_.end()) return found->second;
    // A name longer than 256 bytes, or any new name once 4096 are stored, goes to scratch_, which
    // the next such name overwrites; kept=false tells the caller not to hold the reference.
    if (key.size() > 256 || names_.size() >= 4096) {
      if (kept != nullptr) *kept = false;
      SplitName(name, scratch_.Uri, scratch_.Local, scratch_.QName);
      return scratch_;
    }
    TSplitName split;
    SplitName(name, split.Uri, split.Local, split.QName);
    // The map's nodes stay where they are when it grows.
    return names_.emplace(std::string(key), std::move(split)).first->second;
  }

private:
  // The transparent hash and std::equal_to<> let find take the string_view key without building a
  // std::string for every lookup.
  struct THash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  std::unordered_map<std::string, TSplitName, THash, std::equal_to<>> names_;
  TSplitName scratch_;
};

/// The code page of a single-byte encoding name; 0 for none we decode.
int SingleByteCodePage(const std::string& name) {
  const int cp = CodePageFromName(name);
  // A code page counts only when it is both single-byte and supported; otherwise 0, which makes
  // UnknownEncoding refuse the encoding.
  return IsSingleByteCodePage(cp) && IsCodePageSupported(cp) ? cp : 0;
}

/// The characters of the 256 bytes of a single-byte code page, made once
/// per code page (-1: no character).
const std::array<int, 256>& ByteTable(int cp) {
  // The tables are shared by all parsers and threads, so they are built under the lock; references
  // returned stay valid because std::map nodes never move.
  static std::mutex lock;
  static std::map<int, std::array<int, 256>> tables;
  std::lock_guard<std::mutex> hold(lock);
  auto found = tables.find(cp);
  if (found != tables.end()) return found->second;
  std::array<int, 256>& table = tables[cp];
  std::string bytes(256, '\0');
  for (int b = 0; b < 256; ++b)
    bytes[std::size_t(b)] = char(b);
  // All 256 bytes are converted in one call; only when that gives exactly 256 code units is unit b
  // taken as byte b's character, otherwise each byte is converted alone.
  const std::u16string all = CodePageToWide(bytes, cp);
  for (int b = 0; b < 256; ++b) {
    const std::u16string w =
        all.size() == 256 ? all.substr(std::size_t(b), 1) : CodePageToWide(bytes.substr(std::size_t(b), 1), cp);
    // A byte maps to a character only when it gives exactly one code unit outside the surrogate
    // range; anything else becomes -1.
    table[std::size_t(b)] = w.size() == 1 && (w[0] < 0xD800 || w[0] > 0xDFFF) ? int(w[0]) : -1;
  }
  return table;
}

// Expat calls this for a declared encoding it does not know; with convert left null, expat reads
// each byte as the one character its map entry gives. XML_STATUS_ERROR makes the parse fail.
int XMLCALL UnknownEncoding(void*, const XML_Char* name, XML_Encoding* info) {
  const int cp = SingleByteCodePage(name);
  if (cp == 0) return XML_STATUS_ERROR;
  const std::array<int, 256>& table = ByteTable(cp);
  for (int b = 0; b < 256; ++b)
    info->map[b] = table[std::size_t(b)];
  info->data = nullptr;
  info->convert = nullptr;
  info->release = nullptr;
  return XML_STATUS_OK;
}

} // namespace

class TSAXXMLReader::TSession : public IVBSAXLocator {
public:
  TSession(TSAXXMLReader& reader) : reader_(reader) {
    // Names come split by NS_SEPARATOR, and with triplets (below) expat also appends the prefix,
    // which SplitName uses to rebuild qualified names.
    parser_ = XML_ParserCreateNS(nullptr, NS_SEPARATOR);
    if (parser_ == nullptr) throw EXmlNoParser("XML parser could not be created");
    XML_SetReturnNSTriplet(parser_, 1);
    XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetUserData(parser_, this);
    XML_SetElementHandler(parser_, &TSession::OnStart, &TSession::OnEnd);
    XML_SetCharacterDataHandler(parser_, &TSession::OnText);
    XML_SetNamespaceDeclHandler(parser_, &TSession::OnPrefixStart, &TSession::OnPrefixEnd);
    XML_SetProcessingInstructionHandler(parser_, &TSession::OnPI);
    XML_SetSkippedEntityHandler(parser_, &TSession::OnSkipped);
    XML_SetUnknownEncodingHandler(parser_, &UnknownEncoding, nullptr);
    // Comment, doctype and entity declaration handlers are registered only when their handler is
    // set, so those callbacks use lexical_ and decl_ without a null check.
    if (reader_.lexical_ != nullptr) {
      XML_SetCommentHandler(parser_, &TSession::OnComment);
      XML_SetDoctypeDeclHandler(parser_, &TSession::OnDoctypeStart, &TSession::OnDoctypeEnd);
    }
    if (reader_.decl_ != nullptr) XML_SetEntityDeclHandler(parser_, &TSession::OnEntityDecl);
  }
  ~TSession() override { XML_ParserFree(parser_); }
  TSession(const TSession&) = delete;
  TSession& operator=(const TSession&) = delete;

  int lineNumber() const override { return int(XML_GetCurrentLineNumber(parser_)); }
  // Expat counts columns from 0; the locator's columns are 1-based.
  int columnNumber() const override { return int(XML_GetCurrentColumnNumber(parser_)) + 1; }
  std::int64_t byteIndex() const override { return std::int64_t(XML_GetCurrentByteIndex(parser_)); }
  int byteCount() const override { return XML_GetCurrentByteCount(parser_); }

  /// Feeds one block (`last` ends the document).
  void Feed(const char* data, std::size_t size, bool last) {
    // startDocument goes out on the first Feed, before expat sees any byte, so even an empty
    // document reports it before its error.
    if (!started_) {
      started_ = true;
      if (IVBSAXContentHandler* c = reader_.content_) {
        c->putref_documentLocator(this);
        c->startDocument();
      }
    }
    const XML_Status status = XML_Parse(parser_, data, int(size), last ? 1 : 0);
    // An exception a handler raised inside a callback is rethrown first, so it leaves unchanged
    // and without a fatalError call.
    trap_.RethrowIfAny();
    if (bounded_.empty() && status != XML_STATUS_ERROR) {
      fed_ += size;
      // What expat holds for a piece of markup it has not finished yet.
      const XML_Index at = XML_GetCurrentByteIndex(parser_);
      // Example: with 200 bytes fed in all and expat's current index at 150, 50 bytes sit in
      // unfinished markup and are compared with maxPending_.
      if (at >= 0 && fed_ > std::uint64_t(at) && fed_ - std::uint64_t(at) > reader_.maxPending_)
        bounded_ = "markup too long";
    }
    // A bound is checked before expat's status because stopping the parser also makes XML_Parse
    // return an error; the bound is reported with XML_ERROR_NO_MEMORY's code.
    if (!bounded_.empty()) Fail(bounded_, int(XML_ERROR_NO_MEMORY));
    if (status == XML_STATUS_ERROR) {
      const XML_Error code = XML_GetErrorCode(parser_);
      Fail(XML_ErrorString(code), int(code));
    }
    if (last) {
      // The last text run is handed over before endDocument; a handler's exception from it is
      // rethrown just after.
      Flush();
      trap_.RethrowIfAny();
      if (IVBSAXContentHandler* c = reader_.content_) c->endDocument();
    }
  }

private:
  [[noreturn]] void Fail(const std::string& message, int code) {
    // The error handler, when set, hears of the error first; the exception is raised either way.
    if (reader_.errors_ != nullptr) reader_.errors_->fatalError(*this, message, code);
    throw EXmlParseError(message, lineNumber(), code);
  }

  static TSession& Of(void* data) { return *static_cast<TSession*>(data); }

  /// Runs a callback body; an exception stops the parser and waits for Feed.
  template <typename F> void Guard(F&& body) {
    // The parser is stopped for good, not suspended; the caught exception waits in trap_ until
    // Feed rethrows it.
    if (!trap_.Guard(std::forward<F>(body))) XML_StopParser(parser_, XML_FALSE);
  }

  /// Stops the parse at one of the reader's bounds.
  void Bound(const char* what) {
    bounded_ = what;
    XML_StopParser(parser_, XML_FALSE);
  }

  /// Hands the text run gathered so far to the handler.
  void Flush() {
    if (text_.empty()) return;
    // The run is handed over, then cleared keeping its room for the next
    // (a handler that raises ends the parse).
    if (IVBSAXContentHandler* c = reader_.content_) c->characters(text_);
    text_.clear();
  }

  static void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** atts) {
    TSession& s = Of(data);
    s.Guard([&] {
      // Every markup callback flushes first, so the text between two pieces of markup reaches
      // characters as one run, however expat split it.
      s.Flush();
      s.attributes_.clear();
      for (const XML_Char** a = atts; *a != nullptr; a += 2) {
        const TSplitName& n = s.names_.Get(a[0]);
        s.value_.assign(a[1]);
        // Every attribute is reported with type CDATA; the value is copied into value_ first
        // because addAttribute takes a std::string.
        s.attributes_.addAttribute(n.Uri, n.Local, n.QName, s.cdata_, s.value_);
      }
      bool kept = false;
      const TSplitName& n = s.names_.Get(name, &kept);
      // The end tag names the same element: its names are taken from here.
      s.open_.push_back(kept ? &n : nullptr);
      if (IVBSAXContentHandler* c = s.reader_.content_)
        c->startElement(n.Uri, n.Local, n.QName, s.attributes_);
    });
  }

  static void XMLCALL OnEnd(void* data, const XML_Char* name) {
    TSession& s = Of(data);
    s.Guard([&] {
      s.Flush();
      const TSplitName* open = nullptr;
      if (!s.open_.empty()) {
        // Pops the entry OnStart pushed for this element; a null entry makes the end tag's name be
        // split again.
        open = s.open_.back();
        s.open_.pop_back();
      }
      const TSplitName& n = open != nullptr ? *open : s.names_.Get(name);
      if (IVBSAXContentHandler* c = s.reader_.content_) c->endElement(n.Uri, n.Local, n.QName);
    });
  }

  static void XMLCALL OnText(void* data, const XML_Char* text, int length) {
    TSession& s = Of(data);
    // Once a bound is hit, text is dropped until the stopped parser returns to Feed.
    if (!s.bounded_.empty()) return;
    // The run's total counts, not this piece alone: with a limit of 10, 8 bytes gathered and a
    // piece of 3, 11 exceeds it and the parse stops.
    if (s.text_.size() + std::size_t(length) > s.reader_.maxTextRun_) {
      s.Bound("text too long");
      return;
    }
    s.Guard([&] { s.text_.append(text, std::size_t(length)); });
  }

  static void XMLCALL OnPrefixStart(void* data, const XML_Char* prefix, const XML_Char* uri) {
    TSession& s = Of(data);
    s.Guard([&] {
      s.Flush();
      if (IVBSAXContentHandler* c = s.reader_.content_)
        c->startPrefixMapping(prefix ? prefix : "", uri ? uri : "");
    });
  }

  static void XMLCALL OnPrefixEnd(void* data, const XML_Char* prefix) {
    TSession& s = Of(data);
    s.Guard([&] {
      s.Flush();
      if (IVBSAXContentHandler* c = s.reader_.content_) c->endPrefixMapping(prefix ? prefix : "");
    });
  }

  static void XMLCALL OnPI(void* data, const XML_Char* target, const XML_Char* text) {
    TSession& s = Of(data);
    s.Guard([&] {
      s.Flush();
      if (IVBSAXContentHandler* c = s.reader_.content_)
        c->processingInstruction(target, text ? text : "");
    });
  }

  static void XMLCALL OnSkipped(void* data, const XML_Char* name, int) {
    TSession& s = Of(data);
    s.Guard([&] {
      s.Flush();
      if (IVBSAXContentHandler* c = s.reader_.content_) c->skippedEntity(name);
    });
  }

  static void XMLCALL OnComment(void* data, const XML_Char* text) {
    TSession& s = Of(data);
    s.Guard([&] {
      s.Flush();
      s.reader_.lexical_->comment(text);
    });
  }

  static void XMLCALL OnDoctypeStart(void* data, const XML_Char* name, const XML_Char* systemId,
                                     const XML_Char* publicId, int) {
    TSession& s = Of(data);
    s.Guard([&] {
      s.Flush();
      s.reader_.lexical_->startDTD(name, publicId ? publicId : "", systemId ? systemId : "");
    });
  }

  static void XMLCALL OnEntityDecl(void* data, const XML_Char* name, int parameter,
                                   const XML_Char* value, int length, const XML_Char*,
                                   const XML_Char* systemId, const XML_Char* publicId,
                                   const XML_Char* notation) {
    TSession& s = Of(data);
    // Parameter entities and unparsed entities with a notation are not reported, only general
    // parsed ones.
    if (parameter != 0 || notation != nullptr) return;
    s.Guard([&] {
      // A non-null value marks an internal entity; it is not NUL-terminated, hence the length.
      if (value != nullptr)
        s.reader_.decl_->internalEntityDecl(name, std::string(value, std::size_t(length)));
      else
        s.reader_.decl_->externalEntityDecl(name, publicId ? publicId : "",
                                            systemId ? systemId : "");
    });
  }

  static void XMLCALL OnDoctypeEnd(void* data) {
    TSession& s = Of(data);
    s.Guard([&] { s.reader_.lexical_->endDTD(); });
  }

  TSAXXMLReader& reader_;
  XML_Parser parser_ = nullptr;
  TExceptionTrap trap_;
  TSAXAttributes attributes_;
  std::string text_;
  TNameCache names_;
  std::vector<const TSplitName*> open_; // of the open elements (null: not remembered)
  std::string value_; // an attribute's value being reported
  const std::string cdata_ = "CDATA";
  // Non-empty once a bound was hit; holds the message Fail reports.
  std::string bounded_;
  // Total bytes handed to expat, for the pending-markup check in Feed.
  std::uint64_t fed_ = 0;
  bool started_ = false;
};

TSAXXMLReader::TSAXXMLReader() = default;
TSAXXMLReader::~TSAXXMLReader() = default;

template <typename F> void TSAXXMLReader::Run(F&& next) {
  // The session, and with it the expat parser, lives for one parse only and is freed even when
  // Feed throws.
  TSession session(*this);
  for (;;) {
    const char* block = nullptr;
    const std::size_t n = next(block);
    // The zero-size block is fed with last set, so expat sees the document's end exactly once.
    session.Feed(block, n, n == 0);
    if (n == 0) break;
  }
}

void TSAXXMLReader::parseURL(const std::string& path) {
  TFileStream file(path, fmOpenRead);
  std::vector<char> buffer(blockSize_);
  Run([&](const char*& block) {
    block = buffer.data();
    // The buffer is reused for every block; Read returning 0 at the end of the file ends the
    // parse.
    return std::size_t(file.Read(buffer.data(), std::int64_t(buffer.size())));
  });
}

void TSAXXMLReader::parse(std::string_view document) {
  // The document is handed over in place, a block at a time.
  std::size_t at = 0;
  Run([&](const char*& block) {
    // Example: a 150000-byte document with 65536-byte blocks is fed as 65536, 65536 and 18928
    // bytes, then 0; an empty document is fed only the final empty block.
    const std::size_t n = std::min(blockSize_, document.size() - at);
    block = document.data() + at;
    at += n;
    return n;
  });
}
