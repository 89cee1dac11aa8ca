// TGIS_GDI text: measuring, TextOut and the label routine DrawTextBox.
#include <algorithm>
#include <climits>
#include <numbers>

#include "gis/viewer/GisGDI.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/Numerics.h"
#include "platform/rtl/Strings.h"

namespace {
// Text the drawing layer decodes as UTF-8 exactly as we split it: anything
// else is read as Windows-1252, which maps every byte.
std::string WellFormed(const std::string& text) {
  return ToValidUtf8(text);
}

// Byte offset of every code point of well-formed UTF-8, plus the end.
std::vector<int> CodePointOffsets(const std::string& text) {
  // Continuation bytes (10xxxxxx) are skipped, so each entry is the lead byte of a code point. For
  // example, "aé" (61 C3 A9) gives 0, 1, 3, where the final 3 is the end marker that lets
  // offsets[last] bound the byte slice of a line.
  std::vector<int> offsets;
  for (std::size_t i = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) offsets.push_back(int(i));
  offsets.push_back(int(text.size()));
  return offsets;
}

// first and last index the code point offsets; width is the pixel extent of [first, last), taken
// from the cumulative extents.
struct TTextLine {
  int first = 0; // code point index
  int last = 0;  // one past the last code point
  int width = 0;
};

bool IsBreak(char c) {
  return c == ' ' || c == '\t';
}
bool IsLineEnd(char c) {
  return c == '\r' || c == '\n';
}

// Splits the text into lines as DrawTextBox lays them out.
std::vector<TTextLine> LayOut(const std::string& text, const std::vector<int>& offsets,
                              const std::vector<int>& extents, int width, bool unlimited,
                              bool singleLine) {
  std::vector<TTextLine> lines;
  // The number of code points, because offsets also carries the end marker. Empty text gives n = 0
  // and no lines, so the measure comes back 0 by 0.
  const int n = int(offsets.size()) - 1;
  // The width of code points [from, to) is the difference of two cumulative extents. For example,
  // extents 5, 11, 18 give extent(1, 3) = 18 - 5 = 13.
  auto extent = [&](int from, int to) {
    if (to <= from) return 0;
    return extents[to - 1] - (from > 0 ? extents[from - 1] : 0);
  };
  auto charAt = [&](int i) { return text[std::size_t(offsets[i])]; };
  int s = 0;
  while (s < n) {
    int lastBreak = -1;
    int end = n;  // the line is [s, end)
    int next = n; // where the next line starts
    for (int i = s; i < n; ++i) {
      char c = charAt(i);
      if (IsLineEnd(c)) {
        end = i;
        next = i + 1;
        // CR followed by LF ends one line, not two.
        if (c == '\r' && next < n && charAt(next) == '\n') ++next;
        break;
      }
      if (IsBreak(c)) lastBreak = i;
      // Overflow is tested with character i included. Unlimited layouts never wrap here and end
      // only at line ends.
      if (!unlimited && extent(s, i + 1) > width) {
        if (i == s) {
          // A character wider than the box still forms a line of its own, so s always advances and
          // the loop cannot spin.
          end = next = s + 1; // a line always takes one character
        } else if (lastBreak > s) {
          // Breaks at the last space or tab after the line start (one at s itself does not count).
          // The run of blanks is dropped, and a line end right after it is consumed so it yields
          // no empty line.
          end = lastBreak;
          next = lastBreak;
          while (next < n && IsBreak(charAt(next)))
            ++next;
          if (next < n && IsLineEnd(charAt(next))) {
            bool cr = charAt(next) == '\r';
            ++next;
            if (cr && next < n && charAt(next) == '\n') ++next;
          }
        } else {
          // With no break point the line is cut before the overflowing character, which then opens
          // the next line.
          end = next = i;
        }
        break;
      }
    }
    lines.push_back({s, end, extent(s, end)});
    // A single-line layout keeps only the first line, even when the text has line ends.
    if (singleLine) break;
    s = next;
  }
  return lines;
}
} // namespace

// With no device context the width is 0. The font is selected first so that a pending change is
// re-created before measuring.
int TGIS_GDI::TextWidth(const std::string& text) {
  HDC dc = GetHandle();
  if (dc == nullptr) return 0;
  font_->Select(dc);
  SIZE size;
  if (!GetTextExtentPoint32(dc, text.data(), int(text.size()), &size)) return 0;
  return size.cx;
}

int TGIS_GDI::TextHeight(const std::string& text) {
  HDC dc = GetHandle();
  if (dc == nullptr) return 0;
  font_->Select(dc);
  SIZE size;
  if (!GetTextExtentPoint32(dc, text.data(), int(text.size()), &size)) return 0;
  return size.cy;
}

// Only the background colour is set. The brush colour shows only when the background mode is
// already OPAQUE.
void TGIS_GDI::TextOut(int x, int y, const std::string& text) {
  HDC dc = GetHandle();
  font_->Select(dc);
  ::SetBkColor(dc, ColorToRGB(brush_->Color()));
  ::TextOut(dc, x, y, text.data(), int(text.size()));
}

void TGIS_GDI::DrawTextPass(const std::string& text, const TRect& rect, bool draw, int alignment,
                            const std::vector<int>& extents, int lineHeight, TRect* measured) {
  std::vector<int> offsets = CodePointOffsets(text);
  // When measuring with alignment 0, the line is not cut at the box width, so the measure gives
  // the full text width. When drawing with alignment 0, only the part that fits the width is
  // drawn.
  const bool unlimited = alignment == 4 || (!draw && alignment == 0);
  const bool singleLine = alignment == 0 || alignment == 4;
  std::vector<TTextLine> lines =
      LayOut(text, offsets, extents, rect.Width(), unlimited, singleLine);
  HDC dc = GetHandle();
  int widest = 0;
  int y = rect.Top;
  int count = 0;
  for (const TTextLine& line : lines) {
    if (draw) {
      // A line that would cross the bottom stops drawing, except with alignment 4. When measuring,
      // every line is counted.
      if (alignment != 4 && y + lineHeight > rect.Bottom) break;
      int x = rect.Left;
      if (alignment == 2)
        x = rect.Left + (rect.Width() - line.width) / 2;
      else if (alignment == 3)
        x = rect.Right - line.width;
      int from = offsets[std::size_t(line.first)];
      int to = offsets[std::size_t(line.last)];
      ::TextOut(dc, x, y, text.data() + from, to - from);
    }
    widest = std::max(widest, line.width);
    y += lineHeight;
    ++count;
  }
  // Left and Top are kept, so the caller's rectangle is resized in place.
  if (measured != nullptr) {
    measured->Right = measured->Left + widest;
    measured->Bottom = measured->Top + count * lineHeight;
  }
}

void TGIS_GDI::DrawTextBox(const std::string& rawText, TRect& rect, bool draw, bool halo,
                           double angle, int alignment) {
  HDC dc = GetHandle();
  if (dc == nullptr) return;
  // The text is made valid UTF-8 so that code point splitting and drawing read the same bytes.
  const std::string text = WellFormed(rawText);

  // 1. advanced graphics mode, transparent background
  int oldGraphicsMode = ::SetGraphicsMode(dc, GM_ADVANCED);
  int oldBkMode = ::SetBkMode(dc, TRANSPARENT);

  // 2. the angle in tenths of a degree, clockwise on screen
  font_->SetAngle(-int(Round(angle * 10.0 * 180.0 / std::numbers::pi)));
  font_->Select(dc);

  // 3. metrics and cumulative extents
  TEXTMETRIC tm;
  bool trueType = false;
  // TrueType fonts get a stroked-path halo; other fonts get a halo made of shifted copies.
  if (GetTextMetrics(dc, &tm)) trueType = (tm.tmPitchAndFamily & TMPF_TRUETYPE) != 0;
  // At least one slot is allocated, so data() is usable for empty text.
  std::vector<int> extents(std::max<std::size_t>(text.size(), 1), 0);
  int fit = 0;
  SIZE size;
  if (!GetTextExtentExPoint(dc, text.data(), int(text.size()), INT_MAX, &fit, extents.data(),
                            &size))
    size = TSize(0, tm.tmHeight);
  // If the extent call fails, the line height falls back to the font's tmHeight and the cumulative
  // extents stay 0.
  const int lineHeight = size.cy > 0 ? size.cy : tm.tmHeight;

  // 4. reading order
  BYTE charset = font_->Charset();
  // For these charset values right-to-left reading is requested. Any other charset sets 0, which
  // is TA_LEFT | TA_TOP.
  UINT rtl = (charset == 1 || charset == 13 || charset == 41) ? UINT(TA_RTLREADING) : 0u;
  UINT oldAlign = ::SetTextAlign(dc, rtl);

  // 5. halo
  if (draw && halo) {
    // The halo radius scales with resolution: 96 ppi gives 1, 192 gives 2, and anything below 96
    // still gives 1.
    const int r = std::max(1, font_->PixelsPerInch() / 96);
    // The glyph outlines are collected as a path and stroked with a solid pen 3r wide in the pen
    // colour. The pen keeps this width and style afterwards.
    if (trueType) {
      ::BeginPath(dc);
      DrawTextPass(text, rect, true, alignment, extents, lineHeight, nullptr);
      ::EndPath(dc);
      pen_->SetStyle(GIS_PEN_SOLID);
      pen_->SetWidth(3 * r);
      pen_->Select(dc);
      ::StrokePath(dc);
    } else {
      TColor fontColor = font_->Color();
      font_->SetColor(pen_->Color());
      font_->Select(dc);
      // The text is drawn in the pen colour at every offset of a (2r+1) by (2r+1) square, for
      // example 9 copies for r = 1. Then the font colour is restored, and step 6 re-selects it.
      for (int i = -r; i <= r; ++i)
        for (int j = -r; j <= r; ++j) {
          TRect shifted(rect.Left + i, rect.Top + j, rect.Right + i, rect.Bottom + j);
          DrawTextPass(text, shifted, true, alignment, extents, lineHeight, nullptr);
        }
      font_->SetColor(fontColor);
    }
  }

  // 6. the text itself (or its measure)
  font_->Select(dc);
  // When measuring, the result is written back into rect.
  DrawTextPass(text, rect, draw, alignment, extents, lineHeight, draw ? nullptr : &rect);

  ::SetTextAlign(dc, oldAlign);
  ::SetBkMode(dc, oldBkMode);
  ::SetGraphicsMode(dc, oldGraphicsMode);
}
