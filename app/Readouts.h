// The texts of the position read-outs, the status bar and the clipboard.
#pragma once

#include "platform/rtl/Types.h"

#include <string>

/// Global pixels in the tool window's read-outs: "######0.###".
std::string FormatPixelReadout(Extended value);
/// Degrees in the tool window's read-outs: "######0.#####".
std::string FormatDegreesReadout(Extended value);
/// Degrees in the default description file: "######0." and as many optional
/// decimals as DescriptionDegreeDecimals.
std::string FormatDescriptionDegrees(Extended value);
/// The fewest decimals that place a tile by its corner in degrees within a
/// tenth of a pixel at the deepest level any map source offers, also at the
/// frame's northern and southern edges, where a pixel spans the fewest
/// degrees of latitude (9).
int DescriptionDegreeDecimals();
/// Viewer client sizes in the read-outs: "######0.##".
std::string FormatClientReadout(Extended value);
/// The status bar's pixel pair: "8829.16 | 5828.80".
std::string FormatStatusPixels(Extended x, Extended y);
/// The status bar's degree pair: "46.00000 | 14.00000".
std::string FormatStatusDegrees(Extended lat, Extended lon);
/// The clipboard's pair "a;b" in the general number format.
std::string FormatClipboardPair(Extended a, Extended b);
