// The XML reader: the events in document order as one text per event, the
// joined text runs, errors with their lines, handler exceptions, encodings
// and the reader's defences (external entities, entity amplification, long
// runs and long markup).
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/rtl/Strings.h"
#include "platform/xml/Sax.h"
#include "tests/support/TempDir.h"

namespace saxtest {

/// Records every event as one line.
class TRecorder : public IVBSAXContentHandler, public IVBSAXErrorHandler,
                  public IVBSAXLexicalHandler {
public:
  std::vector<std::string> Events;
  int Fatal = 0;
  int FatalLine = 0;
  std::string ThrowAt; // a local name whose start raises

  // The reader hands its locator over here; startElement dereferences it, so this must be called
  // before the first start tag or the pointer is still null.
  void putref_documentLocator(IVBSAXLocator* l) override { locator_ = l; }
  void startDocument() override { Events.push_back("startDocument"); }
  void endDocument() override { Events.push_back("endDocument"); }
  void startPrefixMapping(const std::string& p, const std::string& u) override {
    Events.push_back("prefix+ " + p + "=" + u);
  }
  void endPrefixMapping(const std::string& p) override { Events.push_back("prefix- " + p); }
  void startElement(const std::string& uri, const std::string& local, const std::string& q,
                    const IVBSAXAttributes& a) override {
    // The throw comes before anything is recorded, so the refused element leaves no event;
    // HandlerExceptionStopsTheParseUnchanged relies on the last event being the end of the
    // previous element.
    if (local == ThrowAt) throw std::runtime_error("handler refused " + local);
    std::string e = "start {" + uri + "}" + local + " " + q;
    for (int i = 0; i < a.length(); ++i)
      e += " [" + a.getURI(i) + "|" + a.getLocalName(i) + "|" + a.getQName(i) + "=" +
           a.getValue(i) + "]";
    Events.push_back(e + " @" + IntToStr(locator_->lineNumber()));
  }
  void endElement(const std::string& uri, const std::string& local,
                  const std::string& q) override {
    Events.push_back("end {" + uri + "}" + local + " " + q);
  }
  void characters(const std::string& t) override { Events.push_back("text " + t); }
  void ignorableWhitespace(const std::string& t) override { Events.push_back("ignorable " + t); }
  void processingInstruction(const std::string& t, const std::string& d) override {
    Events.push_back("pi " + t + " " + d);
  }
  void skippedEntity(const std::string& n) override { Events.push_back("skipped " + n); }
  void error(const IVBSAXLocator&, const std::string& m, int) override {
    Events.push_back("error " + m);
  }
  // Fatal errors are counted, not recorded in Events, so event lists stay comparable whether or
  // not a parse fails.
  void fatalError(const IVBSAXLocator& l, const std::string&, int) override {
    ++Fatal;
    FatalLine = l.lineNumber();
  }
  void ignorableWarning(const IVBSAXLocator&, const std::string&, int) override {}
  void startDTD(const std::string& n, const std::string& p, const std::string& s) override {
    Events.push_back("dtd " + n + " " + p + " " + s);
  }
  void endDTD() override { Events.push_back("enddtd"); }
  void startEntity(const std::string& n) override { Events.push_back("entity " + n); }
  void endEntity(const std::string& n) override { Events.push_back("endentity " + n); }
  void startCDATA() override { Events.push_back("cdata"); }
  void endCDATA() override { Events.push_back("endcdata"); }
  void comment(const std::string& t) override { Events.push_back("comment " + t); }

private:
  IVBSAXLocator* locator_ = nullptr;
};

// Builds a fresh reader with one recorder as its content, error and lexical handler and passes
// `block` to SetBlockSize; returns a copy of the events. With `into` the caller's recorder
// collects them, so they and the fatal counts can still be read after parse throws.
std::vector<std::string> Parse(const std::string& doc, std::size_t block = 65536,
                               TRecorder* into = nullptr) {
  TRecorder local;
  TRecorder& r = into ? *into : local;
  TSAXXMLReader reader;
  reader.putref_contentHandler(&r);
  reader.putref_errorHandler(&r);
  reader.putref_lexicalHandler(&r);
  reader.SetBlockSize(block);
  reader.parse(doc);
  return r.Events;
}

// One document with an internal DTD entity, a default and a prefixed namespace, an escaped
// attribute, character and entity references, CDATA, a processing instruction, a comment and an
// empty tag; several tests below compare against it.
const char* const RICH_DOC =
    "<?xml version=\"1.0\"?>\n"
    "<!DOCTYPE r [<!ENTITY e \"ent\">]>\n"
    "<r xmlns=\"urn:d\" xmlns:g=\"urn:g\" a=\"1&amp;2\">\n"
    "  <g:x g:k=\"v\">a&amp;b&#65;<![CDATA[<c>]]>&e;\nline</g:x>\n"
    "  <?go now?><!-- note --><y/>\n"
    "</r>\n";

} // namespace saxtest

TEST(SaxReader, EventsInDocumentOrder) {
  const auto events = saxtest::Parse(saxtest::RICH_DOC);
  // The DTD has no public or system id, hence "dtd r  " with two trailing spaces. No cdata or
  // entity events appear; the escapes, CDATA and &e; arrive joined in one text event. Prefix
  // mappings end in the reverse order of their start.
  const std::vector<std::string> expected = {
      "startDocument",
      "dtd r  ",
      "enddtd",
      "prefix+ =urn:d",
      "prefix+ g=urn:g",
      "start {urn:d}r r [|a|a=1&2] @3",
      "text \n  ",
      "start {urn:g}x g:x [urn:g|k|g:k=v] @4",
      "text a&bA<c>ent\nline",
      "end {urn:g}x g:x",
      "text \n  ",
      "pi go now",
      "comment  note ",
      "start {urn:d}y y @6",
      "end {urn:d}y y",
      "text \n",
      "end {urn:d}r r",
      "prefix- g",
      "prefix- ",
      "endDocument",
  };
  EXPECT_EQ(events, expected);
}

TEST(SaxReader, ByteByByteFeedingGivesTheSameEvents) {
  // Blocks of 1 and 7 bytes cut tags, references and CDATA markers at many places; the events must
  // match those of the default block size.
  EXPECT_EQ(saxtest::Parse(saxtest::RICH_DOC, 1), saxtest::Parse(saxtest::RICH_DOC));
  EXPECT_EQ(saxtest::Parse(saxtest::RICH_DOC, 7), saxtest::Parse(saxtest::RICH_DOC));
}

TEST(SaxReader, FileAndMemoryGiveTheSameEvents) {
  sktest::TTempDir dir("sax");
  dir.Write("a.xml", saxtest::RICH_DOC);
  saxtest::TRecorder r;
  TSAXXMLReader reader;
  reader.putref_contentHandler(&r);
  reader.putref_lexicalHandler(&r);
  // Only the content and lexical handlers are set, as in the events Parse records; an error
  // handler is not needed for a well-formed file.
  reader.parseURL(dir / "a.xml");
  EXPECT_EQ(r.Events, saxtest::Parse(saxtest::RICH_DOC));
  TSAXXMLReader missing;
  // A file that cannot be opened raises EFOpenError, not a parse error.
  EXPECT_THROW(missing.parseURL(dir / "none.xml"), EFOpenError);
}

TEST(SaxReader, ErrorsCarryTheirLine) {
  struct TCase {
    const char* Name;
    const char* Doc;
    int Line;
  };
  const TCase cases[] = {
      {"unbound prefix", "<r>\n\n<q:x/></r>", 3},
      {"mismatched tag", "<r>\n<a></b></r>", 2},
      {"unknown encoding", "<?xml version=\"1.0\" encoding=\"shift-jis-x\"?><r/>", 1},
      {"no root", "", 1},
      {"text after the root", "<r/>\nx", 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    saxtest::TRecorder r;
    // Every case must throw EXmlParseError with a non-empty message, after exactly one fatalError
    // call that saw the same line.
    try {
      saxtest::Parse(c.Doc, 65536, &r);
      ADD_FAILURE() << "no error";
    } catch (const EXmlParseError& e) {
      EXPECT_EQ(e.Line(), c.Line);
      EXPECT_FALSE(std::string(e.what()).empty());
      EXPECT_EQ(r.Fatal, 1);
      EXPECT_EQ(r.FatalLine, c.Line);
    }
  }
}

TEST(SaxReader, HandlerExceptionStopsTheParseUnchanged) {
  saxtest::TRecorder r;
  r.ThrowAt = "b";
  try {
    // The exception thrown inside startElement for b must reach the caller as the same
    // std::runtime_error with its message, fed here in 2-byte blocks.
    saxtest::Parse("<r><a/><b/><c/></r>", 2, &r);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "handler refused b");
  }
  // A handler's exception is not reported as a fatal parse error.
  EXPECT_EQ(r.Fatal, 0);
  // Nothing after the refusing event.
  EXPECT_EQ(r.Events.back(), "end {}a a");
}

TEST(SaxReader, SingleByteCodePagesAreDecoded) {
  // "Łódź" in windows-1250 and ISO-8859-2; "é" in ISO-8859-1 (expat's own).
  const std::string w1250 = "<?xml version=\"1.0\" encoding=\"windows-1250\"?><r a=\"\xA3\">\xA3\xF3\x64\x9F</r>";
  // Events come out in UTF-8 whatever the declared code page; index 1 is the root's start (after
  // startDocument), index 2 its text.
  EXPECT_EQ(saxtest::Parse(w1250)[1], "start {}r r [|a|a=\xC5\x81] @1");
  EXPECT_EQ(saxtest::Parse(w1250)[2], "text \xC5\x81\xC3\xB3\x64\xC5\xBA");
  const std::string iso2 = "<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?><r>\xA3</r>";
  EXPECT_EQ(saxtest::Parse(iso2)[2], "text \xC5\x81");
  const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>\xE9</r>";
  EXPECT_EQ(saxtest::Parse(latin1)[2], "text \xC3\xA9");
  // The length is given because the bytes hold NULs, which would end a C-string constructor early;
  // the byte order mark comes first, then little-endian UTF-16.
  const std::string utf16 = std::string("\xFF\xFE<\0r\0/\0>\0", 10);
  EXPECT_EQ(saxtest::Parse(utf16)[1], "start {}r r @1");
}

TEST(SaxReader, ExternalEntitiesAreNeverRead) {
  sktest::TTempDir dir("sax-xxe");
  dir.Write("secret.txt", "SECRET");
  // Both a general and a parameter external entity point at a real file; the test passes whether
  // the parse fails or not, as long as no event carries the file's contents.
  const std::string doc = "<!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + (dir / "secret.txt") +
                          "\"><!ENTITY % p SYSTEM \"file://" + (dir / "secret.txt") +
                          "\"> %p;]><r>&x;</r>";
  std::vector<std::string> events;
  // A parse error is an accepted outcome here.
  try {
    events = saxtest::Parse(doc);
  } catch (const EXmlParseError&) {
  }
  for (const std::string& e : events)
    EXPECT_EQ(e.find("SECRET"), std::string::npos) << e;
}

TEST(SaxReader, EntityAmplificationIsRefused) {
  // a0 is 20 characters and each level references the one below 10 times, so &a12; would expand to
  // 20 × 10^12 characters; the reader must refuse with a parse error.
  std::string doc = "<!DOCTYPE r [<!ENTITY a0 \"laughlaughlaughlaugh\">";
  for (int i = 1; i <= 12; ++i) {
    doc += "<!ENTITY a" + IntToStr(i) + " \"";
    for (int k = 0; k < 10; ++k)
      doc += "&a" + IntToStr(i - 1) + ";";
    doc += "\">";
  }
  doc += "]><r>&a12;</r>";
  EXPECT_THROW(saxtest::Parse(doc), EXmlParseError);
}

TEST(SaxReader, LongRunsAndLongMarkupAreBounded) {
  // A 50 MB run arrives whole, in one call.
  std::string big = "<r>" + std::string(50u << 20, 'x') + "</r>";
  // Only the length of each run is kept, so the 50 MB text is not copied into Events.
  struct TSizes : saxtest::TRecorder {
    std::vector<std::size_t> Runs;
    void characters(const std::string& t) override { Runs.push_back(t.size()); }
  } sizes;
  TSAXXMLReader reader;
  reader.putref_contentHandler(&sizes);
  reader.parse(big);
  // Exactly one characters call, carrying the whole run.
  EXPECT_EQ(sizes.Runs, std::vector<std::size_t>{50u << 20});

  // Beyond the bounds the parse stops with an error.
  TSAXXMLReader small;
  // A limit of 1 << 20 (1,048,576) characters per text run, which the 50 MB run exceeds.
  small.SetMaxTextRun(1 << 20);
  EXPECT_THROW(small.parse(big), EXmlParseError);
  const std::string attribute = "<r a=\"" + std::string(8u << 20, 'y') + "\"/>";
  TSAXXMLReader tight;
  // The 8 MiB attribute value sits inside one start tag; with pending markup capped at 1 MiB the
  // parse fails, while the default limits of roomy accept it.
  tight.SetMaxPending(1 << 20);
  EXPECT_THROW(tight.parse(attribute), EXmlParseError);
  TSAXXMLReader roomy;
  EXPECT_NO_THROW(roomy.parse(attribute));
}

TEST(SaxReader, EachStartTagHasOnlyItsOwnAttributes) {
  // The list is reused from tag to tag: a shorter list after a longer one
  // keeps nothing of it.
  struct TCheck : saxtest::TRecorder {
    std::vector<std::string> Seen;
    void startElement(const std::string& uri, const std::string& local, const std::string& q,
                      const IVBSAXAttributes& a) override {
      // getIndexFromQName gives the 0-based place of y, or -1 when the tag has no y, as the
      // expected lines show.
      std::string line = local + " " + IntToStr(a.length()) + " y@" +
                         IntToStr(a.getIndexFromQName("y"));
      for (int i = 0; i < a.length(); ++i)
        line += " " + a.getQName(i) + "=" + a.getValue(i);
      // Both ends of the range are checked: length() and -1 must throw std::out_of_range.
      EXPECT_THROW(a.getValue(a.length()), std::out_of_range) << local;
      EXPECT_THROW(a.getQName(-1), std::out_of_range) << local;
      Seen.push_back(line);
      // Calls the base so the usual events are still recorded.
      saxtest::TRecorder::startElement(uri, local, q, a);
    }
  } check;
  // Three attributes, then one long one, then none, then one named y: anything left over from an
  // earlier tag would change a count or an index.
  saxtest::Parse("<r x='1' y='2' z='3'><a k='long value of an attribute'/><b/><c y='4'/></r>",
                 65536, &check);
  const std::vector<std::string> expected = {"r 3 y@1 x=1 y=2 z=3",
                                             "a 1 y@-1 k=long value of an attribute", "b 0 y@-1",
                                             "c 1 y@0 y=4"};
  EXPECT_EQ(check.Seen, expected);
}

TEST(SaxReader, NamesKeepTheirNamespaceWhateverTheirNumberOrLength) {
  // The reader splits each name once and remembers it: a prefix bound to
  // another namespace, thousands of names and very long names are still
  // reported as the document has them.
  const std::string longName(300, 'n');
  // p is bound to urn:a on r and rebound to urn:b inside s; the 300-character name is used for
  // both an element and an attribute.
  std::string doc = "<r xmlns:p='urn:a'><p:x/><s xmlns:p='urn:b'><p:x p:k='1'/></s><p:" +
                    longName + " p:" + longName + "='2'/>";
  for (int i = 0; i < 5000; ++i)
    doc += "<e" + IntToStr(i) + " a" + IntToStr(i) + "='v'/>";
  doc += "<p:x/></r>";
  const auto events = saxtest::Parse(doc);
  auto has = [&](const std::string& e) {
    return std::find(events.begin(), events.end(), e) != events.end();
  };
  EXPECT_TRUE(has("start {urn:a}x p:x @1"));
  EXPECT_TRUE(has("start {urn:b}x p:x [urn:b|k|p:k=1] @1"));
  EXPECT_TRUE(has("end {urn:b}x p:x"));
  EXPECT_TRUE(has("start {urn:a}" + longName + " p:" + longName + " [urn:a|" + longName + "|p:" +
                  longName + "=2] @1"));
  EXPECT_TRUE(has("end {urn:a}" + longName + " p:" + longName));
  int elements = 0;
  for (int i = 0; i < 5000; ++i) {
    const std::string n = IntToStr(i);
    // Each element adds 1 only when both its start and its end were reported exactly as written.
    elements += has("start {}e" + n + " e" + n + " [|a" + n + "|a" + n + "=v] @1") &&
                has("end {}e" + n + " e" + n);
  }
  EXPECT_EQ(elements, 5000);
  // The first binding of the prefix holds again after its inner scope.
  EXPECT_EQ(std::count(events.begin(), events.end(), "start {urn:a}x p:x @1"), 2);
}

namespace saxtest {

/// Each start and end tag as the bytes the locator names.
class TTagBytes : public IVBSAXContentHandler {
public:
  // doc_ keeps a reference, so the document string must outlive this handler.
  explicit TTagBytes(const std::string& doc) : doc_(doc) {}
  std::vector<std::string> Tags;
  void putref_documentLocator(IVBSAXLocator* l) override { locator_ = l; }
  void startDocument() override {}
  void endDocument() override {}
  void startPrefixMapping(const std::string&, const std::string&) override {}
  void endPrefixMapping(const std::string&) override {}
  void startElement(const std::string&, const std::string&, const std::string&,
                    const IVBSAXAttributes&) override {
    // A start tag is the byteCount bytes from byteIndex in the original document.
    Tags.push_back(Bytes());
  }
  void endElement(const std::string&, const std::string&, const std::string&) override {
    // (the end of an empty tag: no bytes, just past the tag)
    Tags.push_back(locator_->byteCount() == 0 ? "@" + Next() : Bytes());
  }
  void characters(const std::string&) override {}
  void ignorableWhitespace(const std::string&) override {}
  void processingInstruction(const std::string&, const std::string&) override {}
  void skippedEntity(const std::string&) override {}

private:
  std::string Bytes() const {
    const std::int64_t at = locator_->byteIndex();
    // An index outside the document gives "?", so a wrong locator fails the comparison instead of
    // making substr throw; an index equal to the size yields an empty string.
    if (at < 0 || std::size_t(at) > doc_.size()) return "?";
    // substr stops at the end of the document if byteCount runs past it.
    return doc_.substr(std::size_t(at), std::size_t(locator_->byteCount()));
  }
  std::string Next() const {
    const std::int64_t at = locator_->byteIndex();
    if (at < 0 || std::size_t(at) > doc_.size()) return "?";
    return doc_.substr(std::size_t(at), 1);
  }
  const std::string& doc_;
  IVBSAXLocator* locator_ = nullptr;
};

} // namespace saxtest

TEST(SaxReader, TheLocatorNamesTheBytesOfEachTagInEveryBlockSize) {
  struct TCase {
    const char* Name;
    std::string Doc;
    std::vector<std::string> Tags;
  };
  // The expected tags hold the document's own bytes (UTF-8 after the byte order mark, a raw
  // Latin-1 byte in the last case), so the locator counts input bytes, not the converted text.
  const TCase cases[] = {
      {"a DTD, references, CDATA, an empty tag",
       saxtest::RICH_DOC,
       {"<r xmlns=\"urn:d\" xmlns:g=\"urn:g\" a=\"1&amp;2\">", "<g:x g:k=\"v\">", "</g:x>",
        "<y/>", "@\n", "</r>"}},
      {"UTF-8 after a byte order mark",
       "\xEF\xBB\xBF<a>\xC5\x81\xC3\xB3" "d\xC5\xBA<b k=\"\xC3\xA9\"></b></a>",
       {"<a>", "<b k=\"\xC3\xA9\">", "</b>", "</a>"}},
      {"ISO-8859-1",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9t\xE9<b k=\"\xFC\"/></a>",
       {"<a>", "<b k=\"\xFC\"/>", "@<", "</a>"}},
  };
  for (const TCase& c : cases)
    for (const std::size_t block : {std::size_t(1), std::size_t(7), std::size_t(65536)}) {
      SCOPED_TRACE(std::string(c.Name) + ", blocks of " + IntToStr(int(block)));
      saxtest::TTagBytes tags(c.Doc);
      TSAXXMLReader reader;
      reader.putref_contentHandler(&tags);
      reader.SetBlockSize(block);
      reader.parse(c.Doc);
      EXPECT_EQ(tags.Tags, c.Tags);
    }
}
