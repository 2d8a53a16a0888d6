// Putting a completely written file in the place of the one a save names.
//
// Every writer of the program and of the image-object library follows the
// same rules, so this helper is compiled into both (the library does not
// link the program) and depends on the C and POSIX libraries only:
//
// - A save through a symbolic link replaces the file the link leads to and
//   keeps the link.
// - A destination that opening for writing would refuse is refused before
//   anything is written: a folder or any other file that is not a regular
//   file, a file this process may not write, and, in a folder with the
//   sticky bit, another user's file that this process could not replace.
// - The file is written under a temporary name in the destination's folder
//   and renamed over the destination only when complete, with the
//   permissions of the file it replaces (those of a new file when there is
//   none). Where no temporary file can be made there (a folder this process
//   may not create files in), the save is refused as well: a failed or
//   cancelled save never leaves a partial file or a damaged old one.
#pragma once

#include <cstddef>
#include <string>

namespace replacing {

// The file a save to path writes: path, or where its symbolic links lead.
std::string ReplacedFile(const std::string &path);

// Whether a save may put a file at target (a path ReplacedFile gave): true
// when nothing is there, or a regular file that this process may write and
// may replace in its folder.
bool MayReplace(const std::string &target);

// Gives written the permissions of the file at destination (those of a new
// file when there is none) and renames it over destination.
bool MoveIntoPlace(const std::string &written, const std::string &destination);

// A temporary file beside a save's destination, removed unless committed.
class Replacement {
public:
    enum class Kind {
        kBeside,    // a hidden name in the destination's folder, with its extension
        kInFolder,  // the destination's own name, in a hidden folder beside it
    };

    Replacement() = default;
    ~Replacement();
    Replacement(const Replacement &) = delete;
    Replacement &operator=(const Replacement &) = delete;

    // Checks the destination and makes the (empty) temporary file, whose
    // path is shorter than longestPath. False, with nothing made, when the
    // destination is refused or no temporary file can be made.
    bool Begin(const std::string &destination, Kind kind, size_t longestPath);
    // Where the writer writes (empty before a successful Begin).
    const std::string &TempPath() const { return temp_; }
    // Moves the written file over the destination; false when it cannot.
    bool Commit();

private:
    std::string destination_;
    std::string temp_;
    std::string folder_;   // the hidden folder of kInFolder
    bool committed_ = false;
};

}  // namespace replacing
