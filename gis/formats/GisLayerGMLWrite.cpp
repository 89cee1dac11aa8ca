// TGIS_LayerGML: writing GML 2 text through the document writer.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <set>

#include "gis/core/GisDefsCodePages.h"
#include "gis/core/GisDefsNumbers.h"
#include "gis/core/GisDefsPaths.h"
#include "gis/core/GisResource.h"
#include "gis/core/GisResourceTable.h"
#include "gis/formats/GisFileSet.h"
#include "gis/formats/GisFormatsWriter.h"
#include "gis/formats/GisLayerGML.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/ScopeGuard.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr const char* GML_NAMESPACE = GIS_GML_NAMESPACE;
/// Text gathered before it goes to the file.
constexpr std::size_t FLUSH_SIZE = std::size_t(1) << 18;

} // namespace

std::string GmlEscapeText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // U+FFFE and U+FFFF (EF BF BE, EF BF BF) are no XML characters either:
    // each becomes a blank, as a control character does.
    if (static_cast<unsigned char>(c) == 0xEF && i + 2 < text.size() &&
        static_cast<unsigned char>(text[i + 1]) == 0xBF &&
        (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
      out += ' ';
      i += 2;
      continue;
    }
    switch (c) {
    case '"': out += "&quot;"; break;
    case '&': out += "&amp;"; break;
    case '\'': out += "&apos;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    // Every reader turns a carriage return (alone or before a line feed)
    // into a line feed; as a character reference it stays itself.
    case '\r': out += "&#13;"; break;
    default:
      if (static_cast<unsigned char>(c) < 32 && c != '\t' && c != '\n' && c != '\r') out += ' ';
      else out += c;
    }
  }
  return out;
}

std::vector<std::string> GisGmlElementNames(const std::vector<std::string>& fieldNames) {
  std::vector<std::string> names;
  std::set<std::string> used;
  for (std::size_t i = 0; i < fieldNames.size(); ++i) {
    const std::string& f = fieldNames[i];
    std::string name;
    int replaced = 0, characters = 0;
    for (std::size_t k = 0; k < f.size(); ++characters) {
      char32_t c = 0;
      const std::size_t n = Utf8DecodeAt(f, k, c);
      const bool first = k == 0;
      k += n == 0 ? 1 : n;
      if (n == 0) c = 0xFFFD;
      // '_' is a name character of its own: "f_id" keeps its name; a letter
      // of any script is one too.
      const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
                      (!first && c >= '0' && c <= '9') ||
                      (c >= 0x80 && (IsUnicodeLetter(c) || (!first && IsUnicodeMark(c))));
      if (!ok) {
        c = '_';
        ++replaced;
      }
      name += Utf8Encode(c);
    }
    if (f.empty() || double(replaced) >= double(characters) / 4)
      name = "NAME_" + IntToStr(int(i));
    // Unique in any letter case: a layer's field names are.
    std::string unique = name;
    for (int k = 2; used.count(UpperCase(unique)) != 0; ++k)
      unique = name + "_" + IntToStr(k);
    used.insert(UpperCase(unique));
    names.push_back(unique);
  }
  return names;
}

std::string GisGmlSchemaPath(const std::string& path) {
  return GisPathWithoutExt(path) + ".xsd";
}

namespace {

/// The schema type of a field: text keeps its characters ("00100" stays
/// text); numbers with decimals are any number, those without whole numbers
/// of 32 or 64 bits as the values written need (any number where one is
/// no whole number of 64 bits).
std::string GmlSchemaType(const TGIS_FieldInfo& f, bool written, bool integral, double largest) {
  if (f.FieldType != gisFieldTypeNumber && f.FieldType != gisFieldTypeFloat) return "string";
  if (f.FieldType == gisFieldTypeFloat || f.NewDecimal > 0) return "double";
  if (!written) return f.NewWidth >= 10 ? "long" : "integer";
  if (!integral) return "double";
  return largest <= 2147483647.0 ? "integer" : "long";
}

} // namespace

class TGIS_LayerGML::TWriter {
public:
  TWriter(TGIS_LayerGML& layer) : layer_(layer), w_(*layer.contentWriter_) {}

  void Start(const std::string& qName) {
    w_.startElement("", "", qName, none_);
  }
  void End(const std::string& qName) { w_.endElement("", "", qName); }
  void Text(const std::string& text) { w_.characters(text); }
  void Element(const std::string& qName, const std::string& text) {
    Start(qName);
    Text(text);
    End(qName);
  }

  void Coordinates(const std::vector<TGIS_Point>& points) {
    if (layer_.UseCoordinates) {
      Start("gml:coordinates");
      for (std::size_t i = 0; i < points.size(); ++i)
        Text(GisFloatToStr(points[i].X) + "," + GisFloatToStr(points[i].Y) +
             (i + 1 < points.size() ? " " : ""));
      End("gml:coordinates");
    } else {
      for (const TGIS_Point& p : points) {
        Start("gml:coord");
        Element("gml:X", GisFloatToStr(p.X));
        Element("gml:Y", GisFloatToStr(p.Y));
        End("gml:coord");
      }
    }
  }

  void Part(TGIS_Shape& s, int part) {
    std::vector<TGIS_Point> points;
    for (int i = 0; i < s.GetPartSize(part); ++i)
      points.push_back(s.GetPoint(part, i));
    Coordinates(points);
  }

  void BoundedBy(const TGIS_Extent& e) {
    Start("gml:boundedBy");
    Start("gml:Box");
    Coordinates({{e.XMin, e.YMin}, {e.XMax, e.YMax}});
    End("gml:Box");
    End("gml:boundedBy");
  }

  void Geometry(TGIS_Shape& s) {
    const int parts = s.GetNumParts();
    switch (s.ShapeType()) {
    case gisShapeTypePoint:
      Start("gml:Point");
      Coordinates({s.GetPoint(0, 0)});
      End("gml:Point");
      break;
    case gisShapeTypeMultiPoint:
      Start("gml:MultiPoint");
      for (int p = 0; p < parts; ++p)
        for (int i = 0; i < s.GetPartSize(p); ++i) {
          Start("pointMember");
          Start("gml:Point");
          Coordinates({s.GetPoint(p, i)});
          End("gml:Point");
          End("pointMember");
        }
      End("gml:MultiPoint");
      break;
    case gisShapeTypeArc:
      if (parts == 1) {
        Start("gml:LineString");
        Part(s, 0);
        End("gml:LineString");
      } else {
        Start("gml:MultiLineString");
        for (int p = 0; p < parts; ++p) {
          Start("gml:LineStringMember");
          Start("gml:LineString");
          Part(s, p);
          End("gml:LineString");
          End("gml:LineStringMember");
        }
        End("gml:MultiLineString");
      }
      break;
    case gisShapeTypePolygon:
      Start("gml:Polygon");
      for (int p = 0; p < parts; ++p) {
        const char* boundary = p == 0 ? "gml:outerBoundaryIs" : "gml:innerBoundaryIs";
        Start(boundary);
        Start("gml:LinearRing");
        Part(s, p);
        End("gml:LinearRing");
        End(boundary);
      }
      End("gml:Polygon");
      break;
    default:
      break;
    }
  }

  /// What the numbers written of a field need: whole numbers of 32 or 64
  /// bits, or any number.
  struct TNumbers {
    bool Any = false; // a value was written
    bool Integral = true;
    double Largest = 0;
  };
  std::vector<TNumbers> Numbers;

  /// Writes the feature whole, or nothing of it when it fails; true when written.
  /// A shape without vertices is written as a feature without a geometry:
  /// its values are kept, and it reads back as such a feature.
  bool Feature(TGIS_Shape& shape, TGIS_Shape& values, const std::vector<int>& fields) {
    const bool geometry = shape.GetNumParts() > 0 && shape.GetNumPoints() > 0;
    return Member(
        " fid=\"UID." + IntToStr(values.Uid()) + "\"", fields,
        [&](const TGIS_FieldInfo& f) { return values.GetFieldEx(f.NewName); },
        [&] {
          if (!geometry) return;
          shape.Lock(2);
          auto unlock = ScopeExit([&] { shape.Unlock(); });
          Start("g:GEOMETRY");
          Geometry(shape);
          End("g:GEOMETRY");
        });
  }

  /// Writes a feature read without a geometry, with its values, from
  /// `source` (whose field indexes they name); true when written.
  bool Feature(const TWithoutGeometry& kept, TGIS_LayerGML& source,
               const std::vector<int>& fields) {
    return Member(
        "", fields,
        [&](const TGIS_FieldInfo& f) {
          for (const auto& [index, text] : kept.Values) {
            const TGIS_FieldInfo* from = source.GetFieldInfo(index);
            if (from != nullptr && !from->Deleted && from->NewName == f.NewName)
              return Variant(text);
          }
          return Variant();
        },
        [] {});
  }

  /// Writes a feature the layer refused as the file held it (inside a
  /// featureMember, unless it is a member itself); true when written.
  bool Feature(const TWithoutGeometry& kept) {
    T_SAXDocumentWriter& doc = *layer_.documentWriter_;
    doc.BeginUnit();
    try {
      if (!kept.Member) Start("gml:featureMember");
      Text(kept.Raw);
      if (!kept.Member) End("gml:featureMember");
    } catch (const Exception&) {
      doc.EndUnit(false);
      return false;
    }
    doc.EndUnit(true);
    return true;
  }

private:
  /// One feature member, whole or nothing of it (true when written): its
  /// properties element with `attributes`, each field's value as `valueOf`
  /// gives it, then what `geometry` writes.
  bool Member(const std::string& attributes, const std::vector<int>& fields,
              const std::function<Variant(const TGIS_FieldInfo&)>& valueOf,
              const std::function<void()>& geometry) {
    T_SAXDocumentWriter& doc = *layer_.documentWriter_;
    doc.BeginUnit();
    try {
      Start("gml:featureMember");
      Start("g:PROPERTIES" + attributes);
      if (layer_.WriteAttributesOption)
        for (std::size_t k = 0; k < fields.size(); ++k) {
          const TGIS_FieldInfo& f = *layer_.GetFieldInfo(fields[k]);
          const Variant v = valueOf(f);
          Count(v, f, k);
          Element("g:" + layer_.exportedNames_[k], GmlEscapeText(Value(v, f, layer_)));
        }
      geometry();
      End("g:PROPERTIES");
      End("gml:featureMember");
    } catch (const Exception&) {
      doc.EndUnit(false);
      return false;
    }
    doc.EndUnit(true);
    return true;
  }

  /// Notes a number's need in Numbers.
  void Count(const Variant& v, const TGIS_FieldInfo& f, std::size_t k) {
    if (f.FieldType != gisFieldTypeNumber && f.FieldType != gisFieldTypeFloat) return;
    if (v.IsNull() || v.IsEmpty()) return;
    if (Numbers.size() <= k) Numbers.resize(k + 1);
    const double d = v.AsDouble();
    Numbers[k].Any = true;
    Numbers[k].Integral = Numbers[k].Integral && WholeText(v, f).has_value();
    Numbers[k].Largest = std::max(Numbers[k].Largest, std::fabs(d));
  }

  /// The digits of a whole number of 64 bits in a field without decimals
  /// (an integer kind, or a real that is one); none for other values.
  static std::optional<std::string> WholeText(const Variant& v, const TGIS_FieldInfo& f) {
    if (f.FieldType != gisFieldTypeNumber || f.NewDecimal > 0) return std::nullopt;
    switch (v.VarType()) {
    case varShortInt: case varSmallint: case varInteger: case varInt64:
    case varByte: case varWord: case varLongWord:
      return GisNumberToStrExact(v);
    case varUInt64: {
      const std::string text = GisNumberToStrExact(v);
      // beyond the largest signed 64-bit number no whole-number type holds it
      if (text.size() > 19 || (text.size() == 19 && text > "9223372036854775807"))
        return std::nullopt;
      return text;
    }
    default: {
      const double d = v.AsDouble();
      if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) >= 9223372036854775808.0)
        return std::nullopt;
      return GisNumberToStrExact(Variant(static_cast<std::int64_t>(d)));
    }
    }
  }

  /// The value's text in UTF-8, the document's encoding: from the program's
  /// code page, and never bytes that are no UTF-8.
  static std::string Value(const Variant& v, const TGIS_FieldInfo& f, const TGIS_LayerGML& layer) {
    if (v.IsNull() || v.IsEmpty()) return std::string();
    // Every digit of a whole number; a real with the digits it needs to
    // read back as it is.
    if (f.FieldType == gisFieldTypeNumber || f.FieldType == gisFieldTypeFloat) {
      if (auto whole = WholeText(v, f)) return *whole;
      return GisFloatToStrExact(v.AsDouble());
    }
    return ToValidUtf8(GisConvertCodePage(v.AsString(), layer.GetOutCodePage(), CP_UTF8));
  }

  TGIS_LayerGML& layer_;
  T_SAXContentWriter& w_;
  TSAXAttributes none_;
};

void TGIS_LayerGML::Build(const std::string& path, const TGIS_Extent& extent,
                          TGIS_ShapeType shapeType) {
  GisBuildByImport(*this, path, extent, shapeType);
}

void TGIS_LayerGML::SaveData() {
  TGIS_LayerVector::SaveData();
  if (ShapeCount() > 0 && IsModified())
    ImportLayer(this, GisWholeWorldExtent(), gisShapeTypeUnknown, "", false);
  MarkStored();
}

void TGIS_LayerGML::ImportLayer(TGIS_LayerVector* layer, const TGIS_Extent& extent,
                                TGIS_ShapeType shapeType, const std::string& query, bool clip) {
  if (layer == nullptr) return;
  TGIS_FileSet::Recover(std::vector<std::string>{path_, GisGmlSchemaPath(path_)});
  const std::int32_t end = layer->GetLastUid();
  TGIS_SourcePass pass(*layer, end);
  const bool sameFile = GisIsSameLayerFile(*layer, *this);
  if (layer != this) ImportStructure(*layer);
  PrepareExportNames(32, false);
  // One element name per field for the whole export.
  std::vector<int> fields;
  std::vector<std::string> fieldNames;
  for (int i = 0; i < FieldCount(); ++i)
    if (!GetFieldInfo(i)->Deleted) {
      fields.push_back(i);
      fieldNames.push_back(GetFieldInfo(i)->NewName);
    }
  exportedNames_ = GisGmlElementNames(fieldNames);

  // The document and its schema beside it, which gives every field its type
  // for readers that would take a type from the values.
  TGIS_FileSet set({path_, GisGmlSchemaPath(path_)});
  int member = 0;
  int written = 0;
  std::unique_ptr<TFileStream> file;
  T_SAXDocumentWriter& doc = *documentWriter_;
  auto detach = ScopeExit([&] { doc.SetOutput(nullptr); });
  bool aborted = false;
  try {
    file = std::make_unique<TFileStream>(set.Temp(0), fmCreateTemporary);
    doc.SetOutput(file.get());
    doc.LineBreak = 1;
    contentWriter_->startDocument();
    TWriter out(*this);
    TSAXAttributes root;
    root.addAttribute("", "", "xmlns:gml", "CDATA", GML_NAMESPACE);
    root.addAttribute("", "", "xmlns:g", "CDATA", GML_NAMESPACE);
    contentWriter_->startElement("", "", "Vornakel", root);
    out.BoundedBy(GisExtentIntersection(layer->Extent(), extent));

    // A save over the file keeps the features read without a geometry,
    // each in its place among the shapes.
    auto* gml = dynamic_cast<TGIS_LayerGML*>(layer);
    const std::vector<TWithoutGeometry>* kept =
        gml != nullptr && sameFile && !clip && query.empty() &&
                shapeType == gisShapeTypeUnknown && GisIsWholeWorld(extent)
            ? &gml->withoutGeometry_
            : nullptr;
    std::size_t keptWritten = 0;
    auto writeKeptBefore = [&](std::int64_t uid) {
      for (; kept != nullptr && keptWritten < kept->size() && (*kept)[keptWritten].After < uid;
           ++keptWritten)
        if ((*kept)[keptWritten].Raw.empty() ? out.Feature((*kept)[keptWritten], *gml, fields)
                                             : out.Feature((*kept)[keptWritten]))
          ++written;
    };
    aborted = !pass.Walk(extent, query, clip, shapeType, [&](TGIS_Shape& shape, TGIS_Shape& values) {
      writeKeptBefore(values.Uid());
      if (out.Feature(shape, values, fields)) ++written;
      if (doc.PendingSize() > FLUSH_SIZE) doc.FlushOutput();
    });
    if (!aborted) writeKeptBefore(std::numeric_limits<std::int64_t>::max());
    contentWriter_->endElement("", "", "Vornakel");
    contentWriter_->endDocument();
    doc.SetOutput(nullptr);
    file.reset();
    member = 1;
    std::string schema =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<xs:schema targetNamespace=\"" + std::string(GML_NAMESPACE) + "\" xmlns:g=\"" +
        GML_NAMESPACE + "\" xmlns:gml=\"" + GML_NAMESPACE +
        "\" xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" elementFormDefault=\"qualified\" "
        "version=\"1.0\">\n"
        "<xs:element name=\"PROPERTIES\" type=\"g:PROPERTIES_Type\" "
        "substitutionGroup=\"gml:_Feature\"/>\n"
        "<xs:complexType name=\"PROPERTIES_Type\">\n<xs:complexContent>\n"
        "<xs:extension base=\"gml:AbstractFeatureType\">\n<xs:sequence>\n";
    if (WriteAttributesOption)
      for (std::size_t k = 0; k < fields.size(); ++k) {
        const bool counted = k < out.Numbers.size() && out.Numbers[k].Any;
        schema += "<xs:element name=\"" + exportedNames_[k] + "\" type=\"xs:" +
                  GmlSchemaType(*GetFieldInfo(fields[k]), counted,
                                counted && out.Numbers[k].Integral,
                                counted ? out.Numbers[k].Largest : 0) +
                  "\" nillable=\"true\" minOccurs=\"0\" maxOccurs=\"1\"/>\n";
      }
    schema += "<xs:element name=\"GEOMETRY\" type=\"gml:GeometryPropertyType\" "
              "nillable=\"true\" minOccurs=\"0\" maxOccurs=\"1\"/>\n"
              "</xs:sequence>\n</xs:extension>\n</xs:complexContent>\n</xs:complexType>\n";
    // The feature types of the refused features written back, each
    // property text or a geometry, for readers that take the features a
    // schema names only.
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, bool>>>> types;
    if (kept != nullptr)
      for (std::size_t k = 0; k < keptWritten; ++k) {
        const TWithoutGeometry& f = (*kept)[k];
        if (f.Raw.empty() || f.Member || f.Class.empty() || f.Class == "PROPERTIES") continue;
        auto type = std::find_if(types.begin(), types.end(),
                                 [&](const auto& t) { return t.first == f.Class; });
        if (type == types.end()) type = types.insert(types.end(), {f.Class, {}});
        for (const auto& p : f.Properties) {
          auto known = std::find_if(type->second.begin(), type->second.end(),
                                    [&](const auto& q) { return q.first == p.first; });
          if (known == type->second.end()) type->second.push_back(p);
          else known->second = known->second || p.second;
        }
      }
    for (const auto& [name, properties] : types) {
      schema += "<xs:element name=\"" + name + "\" type=\"g:" + name +
                "_Type\" substitutionGroup=\"gml:_Feature\"/>\n"
                "<xs:complexType name=\"" + name + "_Type\">\n<xs:complexContent>\n"
                "<xs:extension base=\"gml:AbstractFeatureType\">\n<xs:sequence>\n";
      for (const auto& [property, geometry] : properties)
        schema += "<xs:element name=\"" + property + "\" type=\"" +
                  (geometry ? "gml:GeometryPropertyType" : "xs:string") +
                  "\" nillable=\"true\" minOccurs=\"0\" maxOccurs=\"1\"/>\n";
      schema += "</xs:sequence>\n</xs:extension>\n</xs:complexContent>\n</xs:complexType>\n";
    }
    schema += "</xs:schema>\n";
    TFileStream xsd(set.Temp(1), fmCreateTemporary);
    xsd.WriteBuffer(schema.data(), std::int64_t(schema.size()));
  } catch (const EGIS_Exception&) {
    doc.SetOutput(nullptr);
    file.reset();
    set.Abort();
    throw;
  } catch (const Exception&) {
    const int code = errno != 0 ? errno : EIO;
    doc.SetOutput(nullptr);
    file.reset();
    set.Fail(member, code);
  }
  // A source without shapes gives a document without features where no
  // document was; one that was stays as it was.
  if (aborted || (written == 0 && !sameFile && FileExists(path_))) {
    set.Abort();
    return;
  }
  set.Commit();
}
