// The program's files: its folder and the replacing writes of the page, the
// capture images, the world file and the description files.
#pragma once

#include <functional>
#include <string>

class TStream;

/// The folder of the executable with a trailing "/" (every file of the
/// program lives there).
std::string ApplicationFolder();
/// Tests: the executable's path the folder is taken from ('' for the real one).
void SetExeNameForTests(const std::string& exeName);

/// Lets `write` write the new contents to a temporary file beside
/// `fileName` (`fileName` + ".new", made anew: whatever lay at that name is
/// removed, never followed), then replaces the file with it: a failed write
/// leaves the old file as it was. Raises on failure; an error of the write
/// names `fileName`, not the temporary file.
void SaveFileReplacing(const std::string& fileName,
                       const std::function<void(const std::string& temporary)>& write);
/// SaveFileReplacing with the bytes of `text`.
void SaveTextReplacing(const std::string& fileName, const std::string& text);

/// SaveFileReplacing for a file rewritten again and again (the capture's
/// pictures and world file): `write` writes the new contents from the start
/// of the stream over the temporary `fileName` + ".new" (the file is cut to
/// what it wrote), and the temporary and the file then exchange their names
/// in one step, so that the temporary keeps the previous contents. The next
/// write goes over that file in place where nobody else holds it (no other
/// name, no open descriptor or mapping, here or in another program): the
/// file system neither frees the old file's room nor finds room for the
/// new one. Otherwise, or where the file system cannot exchange names, as
/// SaveFileReplacing.
void SaveFileRecycling(const std::string& fileName, const std::function<void(TStream&)>& write);
/// SaveFileRecycling with the bytes of `text`.
void SaveTextRecycling(const std::string& fileName, const std::string& text);
/// Removes the temporary SaveFileRecycling keeps beside `fileName`.
void RemoveRecycledTemporary(const std::string& fileName);

/// Writes `write`'s contents through the temporary `fileName` + ".new" and
/// puts it in place only where nothing lies at `fileName` (never replacing:
/// a file that appeared meanwhile stays, and the error names it).
void SaveFileNew(const std::string& fileName,
                 const std::function<void(const std::string& temporary)>& write);

/// Removes what interrupted writes of the program left in `folder`: the
/// temporaries of its own files there (".skorvaplinth.ini.XXXXXX",
/// "image1.bmp.new" and the like). Called once at start, by the one
/// instance that runs.
void RemoveStaleTemporaries(const std::string& folder);
