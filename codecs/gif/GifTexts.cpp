/*
 * Defines the text constants that GifTexts.h declares: the error and notice messages, the
 * progress-stage labels and the clipboard format name. Each one is a constant pointer to a string
 * literal, so its text stays the same for the whole run and any caller may keep the pointer. Code
 * elsewhere passes these pointers on rather than spelling the texts out again. For example, the
 * stream helpers in GifStreamIO.cpp hand PrematureEnd to Fail, which throws it as a GIFException.
 */
#include "codecs/gif/GifTexts.h"

namespace GifTexts {
const char* const InvalidSignature = "Invalid GIF signature";
// ReadCheck raises this when a stream gives back fewer bytes than were asked for.
const char* const PrematureEnd = "Premature end of data";
const char* const UnsupportedVersion = "Unsupported GIF version";
const char* const UnknownBlockType = "Unknown GIF block type";
const char* const ExceedsScreen = "Image exceeds Logical Screen size";
const char* const InvalidTrailer = "Invalid Image trailer";
const char* const NoImageData = "No image data";
const char* const UnknownExtension = "Unknown extension type";
const char* const InvalidIntroducer = "Invalid extension introducer";
// This is the only text here that reports an internal inconsistency rather than bad input or an
// unsupported request.
const char* const ExtensionMismatch =
    "Internal error: Extension Instance does not match Extension Label";
const char* const UnsupportedAppBlockSize = "Unsupported Application Extension block size";
const char* const InvalidData = "Invalid GIF data";
const char* const InvalidColorIndex = "Invalid color index";
const char* const ColorTableOverflow = "Color table overflow";
const char* const ColorTableEmpty = "Color table is empty";
const char* const BitBufferUnderRun = "Decoder bit buffer under-run";
const char* const CircularEntry = "Circular decoder table entry";
const char* const InvalidPixelCoordinates = "Invalid pixel coordinates";
const char* const ImageEmpty = "Image is empty";
const char* const WidthTooSmall = "Image width too small for contained frames";
const char* const HeightTooSmall = "Image height too small for contained frames";
const char* const NoColorTable = "No global or local color table defined";
const char* const UnsupportedObject = "Object type not supported for operation";
const char* const UnsupportedClipboardFormat = "Unsupported clipboard format";
const char* const ClipboardStoreFailed = "Failed to store GIF on clipboard";
const char* const ColorNotInTable = "Color not in color table";
const char* const InvalidStreamOperation = "Invalid stream operation";
const char* const InvalidImageDimensions = "Invalid image dimensions";
const char* const UnsupportedPixelFormat = "Unsupported PixelFormat";
const char* const ScanLineOutOfRange = "Scan line index out of range";
const char* const InvalidReductionMethod = "Invalid reduction method";
// These texts have no error meaning; they only name a stage of work.
const char* const Loading = "Loading...";
const char* const Saving = "Saving...";
const char* const Copying = "Copying...";
const char* const Rendering = "Rendering...";
const char* const Converting = "Converting...";
const char* const Optimizing = "Optimizing...";
// Unlike the texts above, this one names a format, so changing it changes the name under which the
// picture is registered.
const char* const ClipboardFormat = "GIF Image";
} // namespace GifTexts
