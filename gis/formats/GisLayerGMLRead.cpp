// TGIS_LayerGML: opening, the parse handler and the coordinate reader.
#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "gis/coords/GisEpsgAxisOrder.h"
#include "gis/core/GisDefsNumbers.h"
#include "gis/core/GisDefsPaths.h"
#include "gis/core/GisResource.h"
#include "gis/core/GisResourceTable.h"
#include "gis/formats/GisFileSet.h"
#include "gis/formats/GisLayerGML.h"
#include "gis/vector/GisGeometryBuilder.h"
#include "gis/viewer/GisRegistredLayers.h"
#include "gis/viewer/GisViewer.h"
#include "gis/core/GisDefsSystem.h"
#include "platform/rtl/Files.h"
#include "gis/core/GisMappedFiles.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/SafeFiles.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/ScopeGuard.h"

namespace {

/// The general internal entities a document's type declares, by name, the
/// first declaration of a name binding it (at most 1 MiB of their text; a
/// type declaring more keeps those before).
class TEntityDecls : public IVBSAXDeclHandler {
public:
  std::map<std::string, std::string> Values;

  void elementDecl(const std::string&, const std::string&) override {}
  void attributeDecl(const std::string&, const std::string&, const std::string&, const std::string&,
                     const std::string&) override {}
  void internalEntityDecl(const std::string& name, const std::string& value) override {
    if (Values.count(name) != 0 || value.size() > kMaxBytes - bytes_) return;
    bytes_ += value.size();
    Values.emplace(name, value);
  }
  void externalEntityDecl(const std::string&, const std::string&, const std::string&) override {}

private:
  static constexpr std::size_t kMaxBytes = std::size_t(1) << 20;
  std::size_t bytes_ = 0;
};

/// An element's text (UTF-8) with each reference to an entity of the
/// document's type replaced by the entity's text escaped as text, where that
/// text holds no markup (no "<", no "&"); other references (and anything in
/// CDATA sections, comments and processing instructions) as they stand.
std::string ExpandedEntities(const std::string& bytes,
                             const std::map<std::string, std::string>& entities) {
  if (entities.empty() || bytes.find('&') == std::string::npos) return bytes;
  std::string out;
  out.reserve(bytes.size());
  const std::size_t n = bytes.size();
  auto skipTo = [&](std::size_t i, std::size_t open, const char* close) {
    const std::size_t end = bytes.find(close, i + open);
    return end == std::string::npos ? n : end + std::char_traits<char>::length(close);
  };
  for (std::size_t i = 0; i < n;) {
    std::size_t end = i;
    if (bytes.compare(i, 9, "<![CDATA[") == 0)
      end = skipTo(i, 9, "]]>");
    else if (bytes.compare(i, 4, "<!--") == 0)
      end = skipTo(i, 4, "-->");
    else if (bytes.compare(i, 2, "<?") == 0)
      end = skipTo(i, 2, "?>");
    if (end > i) {
      out.append(bytes, i, end - i);
      i = end;
      continue;
    }
    if (bytes[i] == '&') {
      const std::size_t semicolon = bytes.find(';', i);
      if (semicolon != std::string::npos && semicolon - i <= 256) {
        const auto found = entities.find(bytes.substr(i + 1, semicolon - i - 1));
        if (found != entities.end() && found->second.find_first_of("<&") == std::string::npos &&
            found->first != "lt" && found->first != "gt" && found->first != "amp" &&
            found->first != "apos" && found->first != "quot") {
          out += GmlEscapeText(found->second);
          i = semicolon + 1;
          continue;
        }
      }
    }
    out += bytes[i++];
  }
  return out;
}

constexpr char GML_DESCRIPTION[] = "Geographic Markup Language (GML)";
constexpr char XSI_NAMESPACE[] = "http://www.w3.org/2001/XMLSchema-instance";

bool EndsWith(const std::string& name, const char* tail) {
  const std::size_t n = std::char_traits<char>::length(tail);
  return name.size() >= n && name.compare(name.size() - n, n, tail) == 0;
}

/// The element names the reader acts on, each looked up once per element.
enum class TName : std::uint8_t {
  Other, MultiPolygon, MultiPoint, Point, LineString, Polygon, MultiLineString, LinearRing,
  MultiCurve, MultiSurface, MultiGeometry, Curve, Surface, Composite, Ring, Curved, Segment,
  Patch,
  BoundedBy, Box, Members, Coordinates, Pos, PosList, Coord, X, Y, InnerBoundaryIs,
  OuterBoundaryIs, Interior
};

struct TNamed {
  std::string_view Name;
  TName Value;
};

constexpr TNamed NAMES[] = {
    {"MultiPolygon", TName::MultiPolygon}, {"MultiPoint", TName::MultiPoint},
    {"Point", TName::Point}, {"LineString", TName::LineString}, {"Polygon", TName::Polygon},
    {"MultiLineString", TName::MultiLineString}, {"LinearRing", TName::LinearRing},
    {"MultiCurve", TName::MultiCurve}, {"MultiSurface", TName::MultiSurface},
    {"MultiGeometry", TName::MultiGeometry}, {"Curve", TName::Curve},
    {"Surface", TName::Surface}, {"Ring", TName::Ring},
    // a chain of curves read as one line; a surface of surfaces as a
    // multi-surface
    {"CompositeCurve", TName::Composite}, {"CompositeSurface", TName::MultiSurface},
    // curve segments and surface patches made of arcs or splines: not read
    // (a feature holding one is left out, never read as straight lines)
    {"Arc", TName::Curved}, {"ArcString", TName::Curved}, {"ArcByBulge", TName::Curved},
    {"ArcStringByBulge", TName::Curved}, {"ArcByCenterPoint", TName::Curved},
    {"Circle", TName::Curved}, {"CircleByCenterPoint", TName::Curved},
    {"CubicSpline", TName::Curved}, {"BSpline", TName::Curved}, {"Bezier", TName::Curved},
    {"Clothoid", TName::Curved}, {"OffsetCurve", TName::Curved}, {"Cone", TName::Curved},
    {"Cylinder", TName::Curved}, {"Sphere", TName::Curved},
    // straight segments and flat patches
    {"LineStringSegment", TName::Segment}, {"GeodesicString", TName::Segment},
    {"Geodesic", TName::Segment}, {"PolygonPatch", TName::Patch}, {"Triangle", TName::Patch},
    {"Rectangle", TName::Patch},
    {"boundedBy", TName::BoundedBy}, {"Box", TName::Box},
    {"featureMember", TName::Members}, {"member", TName::Members},
    {"featureMembers", TName::Members},
    {"coordinates", TName::Coordinates}, {"pos", TName::Pos}, {"posList", TName::PosList},
    {"coord", TName::Coord}, {"X", TName::X}, {"Y", TName::Y},
    {"innerBoundaryIs", TName::InnerBoundaryIs}, {"outerBoundaryIs", TName::OuterBoundaryIs},
    {"interior", TName::Interior}};

/// The names above grouped by length (every element of a document is
/// looked up: a few comparisons of names of its length, no hashing).
class TNameTable {
public:
  TNameTable() {
    for (const TNamed& n : NAMES)
      byLength_[n.Name.size()].push_back(n);
  }
  TName Find(std::string_view name) const {
    if (name.size() >= byLength_.size()) return TName::Other;
    for (const TNamed& n : byLength_[name.size()])
      if (n.Name[0] == name[0] && n.Name == name) return n.Value;
    return TName::Other;
  }

private:
  std::array<std::vector<TNamed>, 20> byLength_;
};

TName Classify(const std::string& name) {
  static const TNameTable names;
  return names.Find(name);
}

/// A collection inside the collection or inside a member (WFS 2.0 answers
/// one collection per query, and its additional objects in a collection of
/// their own): its children hold features as the outer collection's do.
bool IsCollection(const std::string& name) {
  return name == "FeatureCollection" || name == "SimpleFeatureCollection" ||
         name == "additionalObjects";
}

/// Children of a collection that hold features: featureMember, member,
/// featureMembers and the application's own "...Member" elements.
bool IsMemberContainer(TName n, const std::string& name) {
  return n == TName::Members || EndsWith(name, "Member") || EndsWith(name, "Members");
}

/// Elements that hold a geometry: while one is open, members are parts of
/// it, never properties.
bool IsGeometryElement(TName n) {
  return n >= TName::MultiPolygon && n <= TName::Ring;
}

bool IsSimpleGeometry(TName n) {
  return n == TName::MultiPoint || n == TName::Point || n == TName::LineString ||
         n == TName::Polygon || n == TName::LinearRing;
}

bool IsXmlSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

/// Coordinates: XML white space becomes a blank, other control characters
/// are dropped; blanks are trimmed at both ends.
std::string CleanText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u == '\t' || u == '\n' || u == '\r') out += ' ';
    else if (u >= 32) out += c;
  }
  const std::size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

/// A property's value as the file has it: the white space before it is
/// trimmed (the indentation of the document), the white space inside and
/// after it kept (a value may end in a blank); a value of white space alone
/// is empty. Control characters other than TAB, LF and CR are dropped.
std::string ValueText(const std::string& text) {
  std::size_t first = 0;
  const std::size_t last = text.size();
  while (first < last && IsXmlSpace(text[first]))
    ++first;
  std::string out;
  out.reserve(last - first);
  for (std::size_t i = first; i < last; ++i) {
    const unsigned char u = static_cast<unsigned char>(text[i]);
    if (u >= 32 || u == '\t' || u == '\n' || u == '\r') out += text[i];
  }
  return out;
}

/// "%" of a text that goes into a message template.
std::string LiteralPercent(const std::string& text) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

/// How the document's bytes become UTF-8: as they stand, from UTF-16 (little
/// or big end first) or from a single-byte code page.
struct TDocumentEncoding {
  enum { Utf8, Utf16Le, Utf16Be, CodePage, Unknown } Kind = Utf8;
  int Page = 0;
};

/// The encoding of a document from its first bytes: its byte order mark or
/// the XML declaration's encoding (none: UTF-8).
TDocumentEncoding DocumentEncoding(const std::string& head) {
  TDocumentEncoding e;
  auto starts = [&](const char* bytes, std::size_t n) {
    return head.size() >= n && head.compare(0, n, bytes, n) == 0;
  };
  if (starts("\xFF\xFE", 2) || starts("<\0?\0", 4)) e.Kind = TDocumentEncoding::Utf16Le;
  else if (starts("\xFE\xFF", 2) || starts("\0<\0?", 4)) e.Kind = TDocumentEncoding::Utf16Be;
  if (e.Kind != TDocumentEncoding::Utf8) return e;
  const std::size_t at = starts("\xEF\xBB\xBF", 3) ? 3 : 0;
  if (head.compare(at, 5, "<?xml") != 0) return e;
  const std::size_t end = head.find("?>", at);
  const std::string declaration = head.substr(at, end == std::string::npos ? head.size() : end - at);
  std::size_t k = declaration.find("encoding");
  if (k == std::string::npos) return e;
  k = declaration.find_first_of("\"'", k);
  if (k == std::string::npos) return e;
  const std::size_t close = declaration.find(declaration[k], k + 1);
  if (close == std::string::npos) return e;
  const std::string name = UpperCase(declaration.substr(k + 1, close - k - 1));
  if (name == "UTF-8" || name == "UTF8" || name == "US-ASCII" || name == "ASCII") return e;
  if (name == "UTF-16") {
    e.Kind = TDocumentEncoding::Unknown; // (a byte order mark or "<?" tells which)
    return e;
  }
  const int cp = CodePageFromName(name);
  if (IsSingleByteCodePage(cp) && IsCodePageSupported(cp)) {
    e.Kind = TDocumentEncoding::CodePage;
    e.Page = cp;
  } else {
    e.Kind = TDocumentEncoding::Unknown;
  }
  return e;
}

/// The bytes of a piece of the document in UTF-8; false when they cannot be.
bool ToUtf8(std::string& bytes, const TDocumentEncoding& e) {
  switch (e.Kind) {
  case TDocumentEncoding::Utf8: return true;
  case TDocumentEncoding::CodePage: bytes = CodePageToUtf8(bytes, e.Page); return true;
  case TDocumentEncoding::Utf16Le:
  case TDocumentEncoding::Utf16Be: {
    if (bytes.size() % 2 != 0) return false;
    std::u16string wide(bytes.size() / 2, u'\0');
    const bool le = e.Kind == TDocumentEncoding::Utf16Le;
    for (std::size_t i = 0; i < wide.size(); ++i) {
      const unsigned a = static_cast<unsigned char>(bytes[2 * i]);
      const unsigned b = static_cast<unsigned char>(bytes[2 * i + 1]);
      wide[i] = char16_t(le ? a | (b << 8) : (a << 8) | b);
    }
    bytes = Utf16ToUtf8(wide);
    return true;
  }
  case TDocumentEncoding::Unknown: break;
  }
  return false;
}

/// A namespace's name as an attribute's value.
std::string AttributeText(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '"') out += "&quot;";
    else out += c;
  }
  return out;
}

/// Reads a kept element on its own, inside the root our writer writes:
/// the local name of the feature and of its properties (but the GML ones),
/// each with whether a GML element is inside it.
class TKeptElementReader : public T_MySaxHandler {
public:
  void startElement(const std::string& uri, const std::string& local, const std::string&,
                    const IVBSAXAttributes&) override {
    ++depth_;
    const bool gml = uri.rfind("http://www.opengis.net/gml", 0) == 0;
    if (depth_ == 2) {
      Class = local;
    } else if (depth_ == 3) {
      property_ = std::string::npos;
      if (gml) return;
      for (std::size_t i = 0; i < Properties.size() && property_ == std::string::npos; ++i)
        if (Properties[i].first == local) property_ = i;
      if (property_ == std::string::npos) {
        property_ = Properties.size();
        Properties.emplace_back(local, false);
      }
    } else if (depth_ > 3 && gml && property_ != std::string::npos) {
      Properties[property_].second = true;
    }
  }
  void endElement(const std::string&, const std::string&, const std::string&) override {
    --depth_;
  }

  std::string Class;
  std::vector<std::pair<std::string, bool>> Properties;

private:
  int depth_ = 0;
  std::size_t property_ = std::string::npos; // the property open now
};

} // namespace

/// The parse state machine. Features are found by their place in the
/// document, never by their names: the root is the collection; its children
/// named featureMember, member, featureMembers or "...Member" hold features
/// (each element child is one); its other children are features themselves
/// (a geometry there is a shape of its own, boundedBy is read aside). The
/// children of a feature are its properties, whatever their names.
class T_MySimpleSaxHandler : public T_MySaxHandler {
public:
  explicit T_MySimpleSaxHandler(TGIS_LayerGML& layer) : layer_(layer) {}

  void Clear() {
    Finish();
    inFeature_ = inMulti_ = inGeometry_ = polygon_ = multipolygon_ = line_ = multiline_ =
        point_ = multipoint_ = expect_ = inBox_ = coordMode_ = pendingEmpty_ = latitudeFirst_ =
            documentLatitudeFirst_ =
            refused_ = joinSegment_ = inLinearRing_ = false;
    ringPositions_.clear();
    geometryDepth_ = ringDepth_ = asideDepth_ = curvedDepth_ = compositeDepth_ = 0;
    segmentsInPart_ = 0;
    roles_.clear();
    element_.clear();
    elementName_ = multiKind_ = TName::Other;
    property_.clear();
    propertyPath_.clear();
    featureDepth_ = 0;
    refusedPiece_.clear();
    counter_ = Total = 0;
    dimension_ = 2;
    x_ = y_ = 0;
    points_.clear();
    knownFields_.clear();
    knownHint_ = 0;
    lastMade_ = madeBefore_ = 0;
    layer_.withoutGeometry_.clear();
    scope_.clear();
    declaredHere_ = 0;
    featureFrom_ = memberFrom_ = -1;
    aroundFeature_ = ownOfFeature_ = memberAround_ = memberOwn_ = 0;
    featureIsMember_ = false;
    ClearPending();
    Refusals.clear();
    Counting = Building;
  }

  void putref_documentLocator(IVBSAXLocator* locator) override {
    T_MySaxHandler::putref_documentLocator(locator);
    locator_ = locator;
  }

  void startPrefixMapping(const std::string& prefix, const std::string& uri) override {
    scope_.emplace_back(prefix, uri);
    ++declaredHere_;
  }

  void endPrefixMapping(const std::string& prefix) override {
    for (std::size_t i = scope_.size(); i-- > 0;)
      if (scope_[i].first == prefix) {
        scope_.erase(scope_.begin() + std::ptrdiff_t(i));
        break;
      }
  }

  void startElement(const std::string& uri, const std::string& local, const std::string& qName,
                    const IVBSAXAttributes& attributes) override {
    T_MySaxHandler::startElement(uri, local, qName, attributes);
    // (the prefixes declared on this start tag came just before it)
    const std::size_t declared = std::min<std::size_t>(std::size_t(declaredHere_), scope_.size());
    declaredHere_ = 0;
    if (Counting) return;
    const std::string& L = local;
    const TName N = Classify(L);
    const TRole parent = roles_.empty() ? TRole::None : roles_.back().Role;
    TRole role = TRole::Other;
    if (parent == TRole::None) {
      role = TRole::Collection;
    } else if (parent == TRole::Collection) {
      if (N == TName::BoundedBy) role = TRole::Aside;
      else if (IsCollection(L)) role = TRole::Collection;
      else if (IsMemberContainer(N, L)) role = TRole::Container;
      else if (!IsGeometryElement(N)) role = TRole::Feature;
      if (role == TRole::Container) {
        memberFrom_ = TagOffset();
        memberAround_ = scope_.size() - declared;
        memberOwn_ = declared;
      }
    } else if (parent == TRole::Container) {
      // A geometry right inside a member: the member is the feature, and
      // its other children are properties.
      if (IsCollection(L) && !inFeature_) role = TRole::Collection;
      else if (IsGeometryElement(N)) {
        inFeature_ = true;
        featureDepth_ = roles_.size();
        madeBefore_ = lastMade_;
        gmlElement_ = false;
        featureFrom_ = memberFrom_;
        aroundFeature_ = memberAround_;
        ownOfFeature_ = memberOwn_;
        featureIsMember_ = true;
      }
      else if (!inFeature_) role = TRole::Feature;
    } else if (N == TName::BoundedBy && asideDepth_ == 0) {
      role = TRole::Aside;
    }
    roles_.push_back({role, N, L});
    if (asideDepth_ > 0 || role == TRole::Aside) {
      // An envelope of the collection or of a feature: neither a shape nor
      // a property. The reference system of the collection's envelope is
      // that of every geometry that names none.
      ++asideDepth_;
      if (asideDepth_ == 2 && roles_.size() >= 3 &&
          roles_[roles_.size() - 3].Role == TRole::Collection)
        for (int i = 0; i < attributes.length(); ++i)
          if (attributes.getLocalName(i) == "srsName") {
            documentLatitudeFirst_ = GisSrsNameNorthingFirst(attributes.getValue(i));
            if (!inFeature_) latitudeFirst_ = documentLatitudeFirst_;
          }
      return;
    }
    element_ = L;
    elementName_ = N;
    const bool inGeometryElement = geometryDepth_ > 0;
    if (IsGeometryElement(N)) ++geometryDepth_;
    if (role == TRole::Container || role == TRole::Collection) {
      ClearPending();
      pendingEmpty_ = false;
      property_.clear();
      return;
    }
    if (role == TRole::Feature) {
      EndFeature(false);
      inFeature_ = true;
      featureDepth_ = roles_.size();
      madeBefore_ = lastMade_;
      featureFrom_ = TagOffset();
      aroundFeature_ = scope_.size() - declared;
      ownOfFeature_ = declared;
      featureIsMember_ = false;
      // (the collection's own name or description is no feature to keep)
      gmlElement_ = uri.rfind("http://www.opengis.net/gml", 0) == 0 &&
                    (L == "name" || L == "description" || L == "descriptionReference" ||
                     L == "identifier" || L == "metaDataProperty");
      refused_ = false;
      ClearPending();
      pendingEmpty_ = false;
      property_.clear();
    } else if (IsSimpleGeometry(N) || N == TName::MultiLineString || N == TName::MultiCurve ||
               N == TName::MultiSurface || N == TName::Curve || N == TName::Surface ||
               N == TName::Composite) {
      inGeometry_ = true;
      dimension_ = 2;
      if (!inFeature_) ClearPending();
    } else if (N == TName::MultiGeometry) {
      inMulti_ = true;
      multiKind_ = TName::Other;
    }
    if (inFeature_ || inGeometry_) StartGeometryPiece(N);
    // An element with a child is no empty value (a geometry's property).
    pendingEmpty_ = false;
    if (attributes.length() == 0) {
      if (inGeometryElement && EndsWith(L, "Member")) return;
      property_ = L;
      // (inside a geometry no element gives a value: no path needed)
      propertyPath_ = geometryDepth_ > 0 || !inFeature_ ? L : ElementPath();
      if (qName.find("gml:") == std::string::npos) pendingEmpty_ = true;
    } else if (qName != "g:PROPERTIES") {
      for (int i = 0; i < attributes.length(); ++i) {
        const std::string& a = attributes.getLocalName(i);
        const std::string& v = attributes.getValue(i);
        if (attributes.getURI(i) == XSI_NAMESPACE) {
          // xsi:nil: a property without a value (its field stays empty);
          // the schema's other attributes are no field either
          if (a == "nil" && (v == "true" || v == "1") && inFeature_ &&
              qName.find("gml:") == std::string::npos)
            layer_.AddAttribute(L, "", true, ElementPath());
          continue;
        }
        if (a == "srsDimension") {
          Integer d = 0;
          dimension_ = TryStrToInt(v, d) ? int(d) : 2;
          continue;
        }
        if (a == "srsName") latitudeFirst_ = GisSrsNameNorthingFirst(v);
        if (qName.find("gml:") == std::string::npos) {
          layer_.AddAttribute(L + "_" + a, v, false, ElementPath() + "_" + a);
        } else if (qName == "gml:Property") {
          property_ = v;
          propertyPath_ = v;
          pendingEmpty_ = true;
        }
      }
    }
  }

  void endElement(const std::string& uri, const std::string& local,
                  const std::string& qName) override {
    T_MySaxHandler::endElement(uri, local, qName);
    if (Counting == CountingPass) {
      ++Total;
      return;
    }
    ++counter_;
    if (counter_ % 100 == 0 && layer_.viewer_ != nullptr) {
      bool abort = false;
      layer_.viewer_->BusyShake(&layer_, counter_, Total, abort);
      if (abort) Counting = Aborted;
    }
    if (Counting) return;
    if (roles_.empty()) return;
    const TRole role = roles_.back().Role;
    const TName N = roles_.back().Name;
    roles_.pop_back();
    if (asideDepth_ > 0) {
      --asideDepth_;
      return;
    }
    const std::string& L = local;
    // A property without text or children: an empty value (an empty
    // feature is none).
    if (pendingEmpty_ && inFeature_ && geometryDepth_ == 0 && L == property_ &&
        role != TRole::Feature)
      layer_.AddAttribute(property_, "", true, propertyPath_);
    pendingEmpty_ = false;
    if (IsGeometryElement(N) && geometryDepth_ > 0) --geometryDepth_;
    if (role == TRole::Feature || (role == TRole::Container && inFeature_)) {
      EndFeature(true);
      return;
    }
    if (role == TRole::Container || role == TRole::Collection) return;
    if (N == TName::Curved && curvedDepth_ > 0) --curvedDepth_;
    if (N == TName::Ring && ringDepth_ > 0) --ringDepth_;
    if (N == TName::Composite && compositeDepth_ > 0) --compositeDepth_;
    if (N == TName::Coord) {
      points_.push_back(latitudeFirst_ ? TGIS_Point{y_, x_} : TGIS_Point{x_, y_});
      expect_ = false;
    }
    if (N == TName::MultiGeometry) {
      inMulti_ = false;
      return;
    }
    if (N == TName::LinearRing) {
      AddRingPositions();
      inLinearRing_ = false;
    }
    if (N == TName::Coordinates || N == TName::Pos || N == TName::PosList) {
      inBox_ = expect_ = false;
      return;
    }
    if (N == TName::InnerBoundaryIs || N == TName::OuterBoundaryIs) {
      if (coordMode_) AddPoints();
      points_.clear();
      coordMode_ = false;
    }
    // A geometry outside any feature is a shape of its own (each member of
    // a multi-geometry, too).
    if (IsSimpleGeometry(N) && !inFeature_ && !(multipolygon_ && !inMulti_)) {
      if (!inMulti_)
        line_ = multiline_ = polygon_ = multipolygon_ = point_ = multipoint_ = inGeometry_ = false;
      if (building_ || shape_ != nullptr) {
        if (coordMode_) AddPoints();
        StorePending();
        points_.clear();
        if (!inMulti_) ClearPending();
        EndShape();
      }
      return;
    }
    if (layer_.OnElement && layer_.ElementNames != nullptr)
      for (int i = 0; i < layer_.ElementNames->Count(); ++i)
        if ((*layer_.ElementNames)[i] == L) layer_.OnElement(this, L, Pending);
  }

  /// The coordinates of a text; in a feature, a text that holds none or
  /// no number leaves that feature out (named in Refusals) and the document
  /// reads on.
  void ReadCoordinates(const std::string& text) {
    if (!inFeature_) {
      layer_.ParseCoordinates(text);
      return;
    }
    if (refused_) return; // the feature is left out already
    try {
      layer_.ParseCoordinates(text);
    } catch (const Exception&) {
      refused_ = true;
      std::string shown = text.substr(0, 40);
      for (char& c : shown)
        if (static_cast<unsigned char>(c) < ' ') c = ' ';
        else if (static_cast<unsigned char>(c) >= 0x80) c = '?'; // no cut character
      refusedPiece_ = "coordinate text \"" + Trim(shown) + "\"";
    }
  }

  void characters(const std::string& text) override {
    T_MySaxHandler::characters(text);
    if (Counting || asideDepth_ > 0) return;
    if (expect_ && !coordMode_) {
      // Coordinates are read from the text as it stands: any white space or
      // control character separates.
      for (char c : text)
        if (static_cast<unsigned char>(c) > ' ') {
          ReadCoordinates(text);
          break;
        }
      return;
    }
    if (coordMode_ && (elementName_ == TName::X || elementName_ == TName::Y ||
                       elementName_ == TName::Coord)) {
      std::string t = CleanText(text);
      if (t.empty()) return;
      // the point's coordinates, no fields
      if (elementName_ == TName::X) x_ = GisStrToFloat(t);
      else if (elementName_ == TName::Y) y_ = GisStrToFloat(t);
      pendingEmpty_ = false;
      return;
    }
    // (an empty value is taken at the element's end, where it is known to
    // hold neither text nor children)
    // (inside a geometry a text is no value: a gml:Z of a coord, a name)
    std::string t = ValueText(text);
    if (!t.empty() && inFeature_ && geometryDepth_ == 0) {
      layer_.AddAttribute(property_, std::move(t), false, propertyPath_);
      pendingEmpty_ = false;
    }
  }

  /// Where the coordinates go (nullptr: nowhere): the shape being read is
  /// collected whole and made at its end, so that it does not grow vertex
  /// by vertex. A line gets its first part here.
  TGIS_ShapeBuilder* Builder() {
    if (!building_) return nullptr;
    if (!hasPart_) {
      builder_.AddPart();
      hasPart_ = true;
    }
    return &builder_;
  }

  /// The shape of the feature, made now when it is still being collected
  /// (nullptr: none).
  TGIS_Shape* Shape() {
    Builder();
    return Made();
  }
  int Dimension() const { return dimension_; }
  /// Whether the coordinates read now are latitude (northing) first.
  bool LatitudeFirst() const { return latitudeFirst_; }
  /// Keeps the positions of a `pos` of a linear ring for the ring's end
  /// (true), where the ring is added whole: vertex by vertex, a return to
  /// the ring's first vertex would be taken as its close.
  bool KeepRingPositions(const std::vector<TGIS_Point3D>& points) {
    if (!inLinearRing_ || elementName_ != TName::Pos || ringDepth_ > 0 || !building_)
      return false;
    for (const TGIS_Point3D& p : points)
      ringPositions_.push_back({p.X, p.Y}); // a third coordinate is not kept
    return true;
  }

  /// Whether the coordinates read now continue the part of the segment
  /// before them (a point they share with it is not repeated); cleared by
  /// the read.
  bool TakeJoin() {
    const bool join = joinSegment_;
    joinSegment_ = false;
    return join;
  }

  /// The local names of the open elements below the feature, joined by "|".
  std::string ElementPath() const {
    std::string path;
    for (std::size_t i = std::min(featureDepth_, roles_.size()); i < roles_.size(); ++i) {
      if (!path.empty()) path += '|';
      path += roles_[i].Local;
    }
    return path;
  }

  void ClearPending() {
    Pending.clear();
    PendingPaths.clear();
  }

  /// Ends the current shape (at the end of a parse, also a failed one): a
  /// shape still collected is made.
  void Finish() {
    Made();
    shape_ = nullptr;
  }

  enum { Building = 0, CountingPass = 1, Aborted = 2 };
  int Counting = Building;
  int Total = 0;
  TGIS_LayerGML::TPendingAttributes Pending;
  /// Per pending value: the path of its property from the feature, its
  /// elements' local names joined by "|" ("owner|Person|name"); one name
  /// for a feature's own property.
  std::vector<std::string> PendingPaths;
  std::vector<std::string> Refusals;
  /// The path of the property current now (see PendingPaths).
  const std::string& PropertyPath() const { return propertyPath_; }
  /// The last point of the coordinates read last.
  TGIS_Point3D LastRead{};

private:
  enum class TRole { None, Collection, Container, Feature, Aside, Other };

  /// The geometry elements inside a feature (or a geometry of its own).
  void StartGeometryPiece(TName L) {
    if (curvedDepth_ > 0 || (refused_ && inMulti_)) return;
    // A MultiGeometry of a feature is one shape of its members' kind (each
    // member a part, or the parts of a multi-geometry member); one that
    // mixes points, lines and polygons leaves its feature out.
    if (inMulti_ && inFeature_ && ringDepth_ == 0 && compositeDepth_ == 0) {
      TName kind = TName::Other;
      if (L == TName::Point || L == TName::MultiPoint) kind = TName::Point;
      else if (L == TName::LineString || L == TName::Curve || L == TName::MultiLineString ||
               L == TName::MultiCurve || L == TName::Composite)
        kind = TName::LineString;
      else if (L == TName::Polygon || L == TName::Surface || L == TName::MultiPolygon ||
               L == TName::MultiSurface)
        kind = TName::Polygon;
      const bool multi = L == TName::MultiPoint || L == TName::MultiLineString ||
                         L == TName::MultiCurve || L == TName::MultiPolygon ||
                         L == TName::MultiSurface;
      if (kind != TName::Other && multiKind_ == TName::Other) {
        multiKind_ = kind;
        if (kind == TName::Point) {
          multipoint_ = true;
          StartShape(gisShapeTypeMultiPoint);
        } else if (kind == TName::LineString) {
          multiline_ = true;
          StartShape(gisShapeTypeArc);
        } else {
          multipolygon_ = true;
          StartShape(gisShapeTypePolygon);
        }
        if (multi) return;
      } else if (kind != TName::Other && kind != multiKind_) {
        if (!refused_) {
          refused_ = true;
          refusedPiece_ = "MultiGeometry mixing points, lines and polygons";
        }
        return;
      } else if (multi) {
        return; // its members are parts of the shape going
      }
    }
    if (L == TName::Curved) {
      ++curvedDepth_;
      if (inFeature_ && !refused_) {
        refused_ = true;
        refusedPiece_ = element_;
      }
      return;
    }
    if (L == TName::MultiPoint) {
      multipoint_ = true;
      StartShape(gisShapeTypeMultiPoint);
    } else if (L == TName::Point) {
      if (multipoint_) NewPart();
      else {
        point_ = true;
        StartShape(gisShapeTypePoint);
      }
    } else if (L == TName::MultiLineString || L == TName::MultiCurve) {
      multiline_ = true;
      StartShape(gisShapeTypeArc);
    } else if (L == TName::LineString && (ringDepth_ > 0 || compositeDepth_ > 0)) {
      // a member of a ring or a composite curve continues its chain
      joinSegment_ = segmentsInPart_++ > 0;
    } else if (L == TName::LineString) {
      if (!multiline_) {
        line_ = true;
        StartShape(gisShapeTypeArc);
      }
      NewPart();
    } else if (L == TName::Curve || L == TName::Composite) {
      // A curve of a ring or of a composite curve continues its chain;
      // otherwise it is a line of its own, or a part of its multi-curve (a
      // composite curve joins its members into that one part).
      if (ringDepth_ == 0 && compositeDepth_ == 0) {
        if (!multiline_) {
          line_ = true;
          StartShape(gisShapeTypeArc);
        }
        NewPart();
        segmentsInPart_ = 0;
      }
      if (L == TName::Composite) ++compositeDepth_;
    } else if (L == TName::MultiPolygon || L == TName::MultiSurface) {
      multipolygon_ = true;
      StartShape(gisShapeTypePolygon);
    } else if (L == TName::Polygon || L == TName::Surface) {
      if (multipolygon_) NewPart();
      else {
        polygon_ = true;
        StartShape(gisShapeTypePolygon);
      }
    } else if (L == TName::Patch) {
      NewPart();
      segmentsInPart_ = 0;
    } else if (L == TName::LinearRing) {
      if (!polygon_ && !multipolygon_) {
        polygon_ = true;
        StartShape(gisShapeTypePolygon);
      }
      inLinearRing_ = true;
      ringPositions_.clear();
    } else if (L == TName::Ring) {
      ++ringDepth_;
      segmentsInPart_ = 0;
    } else if (L == TName::InnerBoundaryIs || L == TName::Interior) {
      NewPart();
      segmentsInPart_ = 0;
    } else if (L == TName::Segment) {
      joinSegment_ = segmentsInPart_++ > 0;
    } else if (L == TName::Coordinates || L == TName::Pos || L == TName::PosList || L == TName::Coord) {
      if (polygon_ || line_ || point_ || multipoint_ || multiline_ || multipolygon_)
        expect_ = true;
      coordMode_ = L == TName::Coord;
    }
  }

  /// The offset in the file of the tag being read; -1 when not known.
  std::int64_t TagOffset() const { return locator_ != nullptr ? locator_->byteIndex() : -1; }

  /// The feature ending now, refused: its place and where its element is
  /// in the file, with the prefixes declared around it (the innermost of
  /// each, but for those its own start tag declares again), kept for its
  /// bytes to be read after the parse.
  void KeepRefused() {
    if (featureFrom_ < 0 || TagOffset() < 0) return;
    TGIS_LayerGML::TWithoutGeometry kept;
    kept.After = lastMade_;
    kept.Member = featureIsMember_;
    kept.From = featureFrom_;
    kept.To = TagOffset() + locator_->byteCount();
    if (kept.To <= kept.From) return;
    const std::size_t around = std::min(aroundFeature_, scope_.size());
    const std::size_t own = std::min(around + ownOfFeature_, scope_.size());
    for (std::size_t i = around; i-- > 0;) {
      const std::string& prefix = scope_[i].first;
      bool declared = false;
      for (std::size_t k = i + 1; k < own && !declared; ++k)
        declared = scope_[k].first == prefix;
      for (const auto& [p, u] : kept.Around)
        declared = declared || p == prefix;
      if (!declared) kept.Around.push_back(scope_[i]);
    }
    layer_.withoutGeometry_.push_back(std::move(kept));
  }

  /// Ends the feature going (if any): its shape gets the properties, or is
  /// taken back when the feature held a piece that is not read (and its
  /// element kept for a save when this is the feature's end tag).
  void EndFeature(bool atItsEnd) {
    if (!inFeature_) return;
    inFeature_ = inMulti_ = line_ = multiline_ = polygon_ = multipolygon_ = point_ =
        multipoint_ = inGeometry_ = expect_ = joinSegment_ = false;
    geometryDepth_ = ringDepth_ = curvedDepth_ = compositeDepth_ = 0;
    multiKind_ = TName::Other;
    // a reference system named in a feature holds for that feature only
    latitudeFirst_ = documentLatitudeFirst_;
    if (refused_) {
      const int line = locator_ != nullptr ? locator_->lineNumber() : 0;
      Refusals.push_back("feature ending on line " + IntToStr(line) + " left out: its " +
                         refusedPiece_ + " is not read");
      refused_ = false;
      if (atItsEnd) KeepRefused();
      // The shape collected is dropped before it is made.
      building_ = false;
      points_.clear();
      ringPositions_.clear();
      ClearPending();
      return;
    }
    if (building_ || shape_ != nullptr) {
      if (coordMode_) AddPoints();
      StorePending();
      points_.clear();
      EndShape();
    } else if (!gmlElement_ && lastMade_ == madeBefore_) {
      // No geometry: no shape, its values kept for a save in its place.
      KeepWithoutGeometry();
    }
    coordMode_ = false;
    ClearPending();
  }

  /// The feature ending now, read without a geometry, kept aside with its
  /// values (its properties are fields of the layer as a shape's are).
  void KeepWithoutGeometry() {
    TGIS_LayerGML::TWithoutGeometry kept;
    kept.After = lastMade_;
    StorePending(&kept);
    layer_.withoutGeometry_.push_back(std::move(kept));
  }

  /// The pending properties into the new shape, each into the field of its
  /// local name, but for one nested in another property whose name is also
  /// that of one of the feature's own: its field is named by its path
  /// ("owner|Person|name"). Several values of one field are kept apart as
  /// a list, "(2:Paris,Pariz)" (empty values left out).
  /// With `kept`, the values go there (a feature without a geometry): no
  /// shape is made.
  void StorePending(TGIS_LayerGML::TWithoutGeometry* kept = nullptr) {
    std::vector<std::string> names(Pending.size());
    for (std::size_t i = 0; i < Pending.size(); ++i) {
      names[i] = Pending[i].first;
      const std::string& path = i < PendingPaths.size() ? PendingPaths[i] : names[i];
      if (path.find('|') == std::string::npos) continue;
      for (std::size_t k = 0; k < Pending.size(); ++k)
        if (k < PendingPaths.size() && PendingPaths[k].find('|') == std::string::npos &&
            Pending[k].first == names[i]) {
          names[i] = path;
          break;
        }
    }
    // A repeated name gives the line its first part, as a value joined into
    // the shape does.
    if (kept == nullptr) {
      for (std::size_t i = 0; i < names.size(); ++i)
        for (std::size_t k = i + 1; k < names.size(); ++k)
          if (names[k] == names[i]) {
            Builder();
            i = k = names.size();
          }
      Made();
    }
    std::vector<bool> done(names.size(), false);
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (done[i]) continue;
      const std::string& name = names[i];
      std::vector<const std::string*> values;
      for (std::size_t k = i; k < names.size(); ++k)
        if (names[k] == name) {
          done[k] = true;
          if (!Pending[k].second.empty()) values.push_back(&Pending[k].second);
        }
      std::string value;
      if (values.size() == 1) {
        value = *values[0];
      } else if (values.size() > 1) {
        value = "(" + IntToStr(int(values.size())) + ":";
        for (std::size_t k = 0; k < values.size(); ++k)
          value += (k > 0 ? "," : "") + *values[k];
        value += ")";
      }
      const TKnownField* known = KnownField(name);
      if (known == nullptr) {
        if (layer_.FindField(name) < 0) layer_.AddFieldEx(name, gisFieldTypeString, 1, 0, true, 0);
        knownFields_.push_back({name, layer_.FindFieldIndex(name)});
        known = &knownFields_.back();
      }
      if (value.empty()) continue;
      if (kept != nullptr) {
        kept->Values.emplace_back(known->Index, std::move(value));
        continue;
      }
      if (Made() == nullptr) continue;
      // The field found by its name once: set by its index while it is
      // still the field of that name.
      const TGIS_FieldInfo* info = layer_.GetFieldInfo(known->Index);
      if (info != nullptr && info->NewName == name) shape_->SetFieldText(known->Index, value);
      else shape_->SetField(name, value);
    }
  }

  /// A name met as a field of the layer before (then it is one still), with
  /// the index FindFieldIndex gave it.
  struct TKnownField {
    std::string Name;
    int Index;
  };

  /// The field of the name met before; nullptr when it is new.
  const TKnownField* KnownField(const std::string& name) {
    const std::size_t n = knownFields_.size();
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t i = (knownHint_ + k) % n;
      if (knownFields_[i].Name == name) {
        knownHint_ = i + 1;
        return &knownFields_[i];
      }
    }
    return nullptr;
  }

  /// A new shape of the type, collected until it ends (none when the layer
  /// takes no shapes of the type).
  void StartShape(TGIS_ShapeType type) {
    Finish();
    building_ = (layer_.SupportedShapes() & GisShapeTypeBit(type)) != 0;
    if (!building_) return;
    builder_.Reset(type);
    hasPart_ = type != gisShapeTypeArc;
    if (hasPart_) builder_.AddPart();
  }

  /// A new part, unless the last one is still empty.
  void NewPart() {
    if (!building_) return;
    builder_.AddPart();
    hasPart_ = true;
  }

  void AddPoints() { AddCollected(points_); }

  /// The positions kept for the linear ring into its shape.
  void AddRingPositions() {
    if (ringPositions_.empty()) return;
    AddCollected(ringPositions_);
    ringPositions_.clear();
  }

  /// Points collected from the file into the shape (and cleared): a whole
  /// ring when they start a polygon's part, its vertices as the file has
  /// them; else one by one. Kept while there is no shape to take them.
  void AddCollected(std::vector<TGIS_Point>& points) {
    TGIS_ShapeBuilder* builder = Builder();
    if (builder == nullptr) return;
    if (builder->Type() == gisShapeTypePolygon && builder->LastPartEmpty()) {
      GisAppendRing(*builder, points);
    } else {
      builder->Reserve(points.size());
      for (const TGIS_Point& p : points)
        builder->AddPoint(p);
    }
    points.clear();
  }

  /// The shape collected so far made and added to the layer.
  TGIS_Shape* Made() {
    AddRingPositions();
    if (building_) {
      building_ = false;
      shape_ = layer_.AddBuiltShape(builder_);
      lastMade_ = shape_->Uid();
    }
    return shape_;
  }

  void EndShape() {
    TGIS_Shape* s = Made();
    Finish();
    if (s != nullptr && layer_.ShapeCount() == 1) layer_.SetExtent(s->GetExtentRaw());
  }

  TGIS_LayerGML& layer_;
  IVBSAXLocator* locator_ = nullptr;
  TGIS_ShapeBuilder builder_{gisShapeTypeUnknown};
  bool building_ = false; // a shape is being collected in builder_
  bool hasPart_ = false;  // builder_ has its first part
  TGIS_Shape* shape_ = nullptr; // the shape made last, until it ends
  bool inFeature_ = false, inMulti_ = false, inGeometry_ = false, polygon_ = false,
       multipolygon_ = false, line_ = false, multiline_ = false, point_ = false,
       multipoint_ = false, expect_ = false, inBox_ = false, coordMode_ = false,
       pendingEmpty_ = false, refused_ = false, joinSegment_ = false, inLinearRing_ = false;
  std::vector<TGIS_Point> ringPositions_; // the `pos` of a linear ring, until its end
  struct TOpen {
    TRole Role;
    TName Name;
    std::string Local;
  };
  std::vector<TOpen> roles_;
  TName elementName_ = TName::Other;
  TName multiKind_ = TName::Other; // of a MultiGeometry's first member
  std::string element_, property_, propertyPath_, refusedPiece_;
  /// The number of open elements up to and with the feature's own.
  std::size_t featureDepth_ = 0;
  int counter_ = 0;
  int dimension_ = 2;
  int geometryDepth_ = 0, ringDepth_ = 0, asideDepth_ = 0, curvedDepth_ = 0, compositeDepth_ = 0;
  int segmentsInPart_ = 0;
  bool latitudeFirst_ = false;
  bool documentLatitudeFirst_ = false; // of the collection's envelope
  double x_ = 0, y_ = 0;
  std::vector<TGIS_Point> points_;
  std::vector<TKnownField> knownFields_; // fields the layer has
  std::size_t knownHint_ = 0;
  std::int32_t lastMade_ = 0;   // the UID of the shape made last
  std::int32_t madeBefore_ = 0; // lastMade_ when the feature began
  bool gmlElement_ = false;    // the "feature" is a GML property of the collection
  /// The namespace prefixes declared on the open elements, outermost
  /// first: (prefix, namespace).
  std::vector<std::pair<std::string, std::string>> scope_;
  int declaredHere_ = 0; // prefixes declared for the start tag coming
  /// The feature going: the offset of its start tag, its entries of
  /// scope_ declared around it and on its own tag, and whether it is a
  /// member holding a geometry right inside it.
  std::int64_t featureFrom_ = -1;
  std::size_t aroundFeature_ = 0, ownOfFeature_ = 0;
  bool featureIsMember_ = false;
  /// The same of the member open now.
  std::int64_t memberFrom_ = -1;
  std::size_t memberAround_ = 0, memberOwn_ = 0;
};

TGIS_LayerGML::TGIS_LayerGML()
    : errorHandler_(std::make_unique<T_MySaxErrorHandler>()),
      documentWriter_(std::make_unique<T_SAXDocumentWriter>()),
      contentWriter_(std::make_unique<T_SAXContentWriter>()),
      handler_(std::make_unique<T_MySimpleSaxHandler>(*this)) {
  capabilities_ =
      GIS_CAPABILITY_OWN_FILE | GIS_CAPABILITY_WRITES_FORMAT | GIS_CAPABILITY_READS_WHOLE;
  documentWriter_->Encoding = "UTF-8";
  contentWriter_->SetTarget(documentWriter_.get());
}

TGIS_LayerGML::~TGIS_LayerGML() {
  contentWriter_->SetTarget(nullptr);
}

const std::vector<std::string>& TGIS_LayerGML::Refusals() const {
  return handler_->Refusals;
}

void TGIS_LayerGML::AddAttribute(const std::string& name, std::string value, bool force,
                                 const std::string& path) {
  if (!name.empty() && (!value.empty() || force)) {
    handler_->Pending.emplace_back(name, std::move(value));
    handler_->PendingPaths.push_back(path.empty() ? name : path);
  }
}

void TGIS_LayerGML::StoreAttribute(const std::string& name, const std::string& value) {
  TGIS_Shape* shape = handler_->Shape();
  if (shape == nullptr) return;
  if (FindField(name) < 0) AddFieldEx(name, gisFieldTypeString, 1, 0, true, 0);
  if (value.empty()) return;
  const Variant old = shape->GetField(name);
  const std::string before = old.IsNull() || old.IsEmpty() ? std::string() : old.AsString();
  shape->SetField(name, before + value);
}

void TGIS_LayerGML::ParseCoordinates(const std::string& text) {
  // Tokens: a number (sign, digits, fraction, exponent) or one other
  // character; read in place, the numbers straight from the text.
  const char* const data = text.data();
  const std::size_t n = text.size();
  std::size_t at = 0;
  auto isDigit = [&](std::size_t i) { return i < n && data[i] >= '0' && data[i] <= '9'; };
  std::string_view token;
  bool number = false;
  auto next = [&]() {
    while (at < n && static_cast<unsigned char>(data[at]) <= ' ')
      ++at;
    if (at >= n) return false;
    const std::size_t start = at;
    std::size_t i = at;
    if (data[i] == '-') ++i;
    const std::size_t digits = i;
    while (isDigit(i))
      ++i;
    if (i < n && data[i] == '.') {
      ++i;
      while (isDigit(i))
        ++i;
    }
    number = i > digits && !(i == digits + 1 && data[digits] == '.');
    if (number && i < n && (data[i] == 'e' || data[i] == 'E')) {
      std::size_t k = i + 1;
      if (k < n && (data[k] == '-' || data[k] == '+')) ++k;
      if (isDigit(k)) {
        while (isDigit(k))
          ++k;
        i = k;
      }
    }
    at = number ? i : start + 1;
    token = std::string_view(data + start, at - start);
    return true;
  };
  auto comma = [&] { return !number && token.size() == 1 && token[0] == ','; };
  auto value = [&]() {
    double v = 0;
    if (number && TryStrToFloat(token, v, GisDotFormatSettings())) return v;
    return GisStrToFloat(std::string(token)); // not a number: its error
  };
  std::vector<TGIS_Point3D>& points = coordinates_;
  points.clear();
  bool have = next();
  double z = 0;
  const int dimension = handler_->Dimension();
  const bool latitudeFirst = handler_->LatitudeFirst();
  while (have) {
    double x = value();
    have = next();
    if (have && comma()) have = next();
    if (!have) break;
    double y = value();
    if (latitudeFirst) std::swap(x, y);
    have = next();
    // A comma after y brings the tuple's third coordinate: z in three
    // dimensions, skipped in two.
    if (dimension == 3) {
      if (have && comma()) have = next();
      if (!have) break;
      z = value();
      have = next();
    } else if (have && comma()) {
      have = next();
      if (have) have = next();
    }
    points.push_back({x, y, z});
    if (have && comma()) have = next();
  }
  if (points.empty()) throw Exception("no coordinates in \"" + text.substr(0, 40) + "\"");
  if (handler_->KeepRingPositions(points)) {
    handler_->LastRead = points.back();
    return;
  }
  TGIS_ShapeBuilder* shape = handler_->Builder();
  if (shape == nullptr) return;
  // A segment that goes on from the one before starts at its last point.
  TGIS_Point3D& last = handler_->LastRead;
  std::size_t from = 0;
  if (handler_->TakeJoin() && last.X == points.front().X && last.Y == points.front().Y) from = 1;
  if (from >= points.size()) return;
  last = points.back();
  shape->Reserve(points.size() - from);
  // The text of a whole ring: its vertices as the file has them.
  if (from == 0 && shape->Type() == gisShapeTypePolygon && shape->LastPartEmpty()) {
    thread_local std::vector<TGIS_Point> ring;
    ring.clear();
    for (const TGIS_Point3D& p : points)
      ring.push_back({p.X, p.Y});
    GisAppendRing(*shape, ring);
    return;
  }
  for (std::size_t i = from; i < points.size(); ++i)
    shape->AddPoint({points[i].X, points[i].Y}); // a third coordinate is not kept
}

void TGIS_LayerGML::KeepRefusedElements(const std::map<std::string, std::string>& entities) {
  bool any = false;
  for (const TWithoutGeometry& k : withoutGeometry_)
    any = any || k.From >= 0;
  if (!any) return;
  TFileStream file(path_, fmOpenRead);
  std::string head(512, '\0');
  head.resize(std::size_t(std::max<std::int64_t>(0, file.Read(head.data(), std::int64_t(head.size())))));
  const TDocumentEncoding encoding = DocumentEncoding(head);
  const std::int64_t size = file.Size();
  std::vector<TWithoutGeometry> kept;
  kept.reserve(withoutGeometry_.size());
  for (TWithoutGeometry& k : withoutGeometry_) {
    if (k.From < 0) {
      kept.push_back(std::move(k));
      continue;
    }
    if (k.To > size || k.To <= k.From) continue;
    std::string bytes(std::size_t(k.To - k.From), '\0');
    file.Seek(k.From, soBeginning);
    if (file.Read(bytes.data(), std::int64_t(bytes.size())) != std::int64_t(bytes.size())) continue;
    if (!ToUtf8(bytes, encoding) || bytes.size() < 2 || bytes[0] != '<') continue;
    // an entity of the document's type in its text, as the text it stands for
    bytes = ExpandedEntities(bytes, entities);
    // The prefixes declared around it, declared on its own start tag (but
    // those the written document's root declares alike).
    std::string declarations;
    for (const auto& [prefix, uri] : k.Around) {
      if ((prefix == "gml" || prefix == "g") && uri == GIS_GML_NAMESPACE) continue;
      declarations += prefix.empty() ? " xmlns=\"" : " xmlns:" + prefix + "=\"";
      declarations += AttributeText(uri) + "\"";
    }
    const std::size_t nameEnd = bytes.find_first_of(" \t\r\n/>", 1);
    if (nameEnd == std::string::npos) continue;
    bytes.insert(nameEnd, declarations);
    // It must stand in the written document as it is: read inside that
    // document's root (an entity the document's type declared with markup
    // in it would not).
    TKeptElementReader element;
    TSAXXMLReader reader;
    reader.putref_contentHandler(&element);
    try {
      reader.parse(std::string("<r xmlns:gml=\"") + GIS_GML_NAMESPACE + "\" xmlns:g=\"" +
                   GIS_GML_NAMESPACE + "\">" + bytes + "</r>");
    } catch (const Exception&) {
      continue;
    }
    k.Raw = std::move(bytes);
    k.Class = std::move(element.Class);
    k.Properties = std::move(element.Properties);
    k.Around.clear();
    k.Around.shrink_to_fit();
    kept.push_back(std::move(k));
  }
  withoutGeometry_ = std::move(kept);
}

TGIS_Shape* TGIS_LayerGML::AddBuiltShape(const TGIS_ShapeBuilder& builder) {
  // As CreateShape and the shape's AddPart and AddPoint leave it, made in
  // one step.
  TGIS_Shape* added = AppendShape(builder.Make({nullptr, {}, false, NewShapeUid(), this}));
  added->SetIsNewShape(true);
  added->AddToIndex();
  added->MarkModified();
  return added;
}

void TGIS_LayerGML::Open() {
  if (!path_.empty()) // a save killed after its commit point
    TGIS_FileSet::Recover(std::vector<std::string>{path_, GisGmlSchemaPath(path_)});
  TGIS_LayerVector::Open();
  handler_->Clear();
  if (viewer_ != nullptr) viewer_->BusyPrepare(this);
  TSAXXMLReader reader;
  reader.putref_contentHandler(handler_.get());
  reader.putref_errorHandler(errorHandler_.get());
  TEntityDecls entities;
  reader.putref_declHandler(&entities);
  auto done = ScopeExit([&] {
    handler_->Finish();
    modified_ = false;
    MarkStored();
    if (viewer_ != nullptr) viewer_->BusyRelease(this);
  });
  // A missing file is refused as the other formats refuse it; anything else
  // at the name (a folder, a dangling link, a FIFO) is read, so that its
  // refusal names it.
  const bool exists = !path_.empty() && EntryExists(path_);
  if (!path_.empty() && !exists) TGIS_MappedStream(path_, false, OnAfterRead, OnBeforeWrite);
  if (exists) {
    try {
      if (viewer_ != nullptr) {
        handler_->Counting = T_MySimpleSaxHandler::CountingPass;
        errorHandler_->LastError.clear();
        reader.parseURL(path_);
        handler_->Counting = T_MySimpleSaxHandler::Building;
      }
      errorHandler_->LastError.clear();
      entities.Values.clear();
      reader.parseURL(path_);
      KeepRefusedElements(entities.Values);
    } catch (const EGIS_Exception&) {
      throw;
    } catch (const EXmlNoParser&) {
      throw EGIS_Exception(GIS_RS_ERR_FILEREAD, "MSXML parser", 0);
    } catch (const Exception& e) {
      if (errorHandler_->LastError.empty())
        throw EGIS_Exception(GIS_RS_ERR_FILEBADFORMAT + "; " + LiteralPercent(e.Message()), path_,
                             0);
      throw EGIS_Exception(GIS_RS_ERR_TXTFILESTRUCT + "; " + LiteralPercent(errorHandler_->LastError),
                           path_, errorHandler_->LastLine);
    }
    openTime_ = GisFileAge(path_);
  }
  done.Run();
  SetInfoText(GML_DESCRIPTION);
}

void GisRegisterLayerGML() {
  TGIS_RegistredLayers::RegisterLayer(
      "TGIS_LayerGML", GML_DESCRIPTION,
      [](TGIS_LayerFactoryArgs&) -> std::unique_ptr<TGIS_LayerAbstract> {
        return std::make_unique<TGIS_LayerGML>();
      });
}
