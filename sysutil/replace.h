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
// - The file is written in a private folder (mode 0700) made for the save
//   in the destination's folder, under the destination's own name, and
//   renamed over the destination only when complete. Where no such folder
//   can be made (a folder this process may not create files in), the save
//   is refused as well: a failed or cancelled save never leaves a partial
//   file or a damaged old one.
// - Nothing that another user may do in the destination's folder changes
//   where a save writes: the folder is opened once and everything is done
//   through descriptors, never again through its name.
// - Before any data is written the new file gets the owner and group of
//   the file it replaces (as far as this process may give them) and its
//   permissions without the set-user-ID and set-group-ID bits (those of a
//   new file when there is none). Only where that would keep this process,
//   as the new file's owner, from writing it by name (a file of another
//   owner that its group may write, with fewer rights for its owner) does
//   the owner hold reading and writing until the rename; nobody else can
//   reach the file in the private folder meanwhile.
// - The file is flushed to disk before the rename, and the folder after it.
#pragma once

#include <string>
#include <sys/types.h>

namespace replacing {

// The file a save to path writes: path, or where its symbolic links lead.
std::string ReplacedFile(const std::string &path);

// A save's temporary file, removed with its private folder unless committed.
class Replacement {
public:
    Replacement() = default;
    ~Replacement();
    Replacement(const Replacement &) = delete;
    Replacement &operator=(const Replacement &) = delete;

    // Checks the destination and makes the (empty) temporary file with its
    // final owner, group and mode. False, with nothing left behind, when the
    // destination is refused or no temporary file can be made.
    bool Begin(const std::string &destination);
    // The temporary file, open for reading and writing (-1 before a
    // successful Begin). It stays this object's: a writer that wants a
    // stream of its own opens one on a dup() of it.
    int Descriptor() const { return file_; }
    // For writers that can only open a file by name: a path to the temporary
    // file that leads through this process's descriptor of the private
    // folder ("/proc/self/fd/<folder>/<destination's name>"), so that moving
    // or replacing the folder by its name cannot send the writer elsewhere.
    // Empty before a successful Begin.
    const std::string &Path() const { return path_; }
    // Flushes the written file to disk, moves it over the destination and
    // flushes the destination's folder; false when it cannot be moved.
    bool Commit();

private:
    int parent_ = -1;     // the destination's folder
    int private_ = -1;    // the private folder in it
    int file_ = -1;
    std::string folderName_;   // the private folder's name in parent_
    std::string name_;         // the destination's name, in both folders
    std::string path_;
    mode_t mode_ = 0;          // the permissions it is renamed with
    dev_t device_ = 0;
    ino_t inode_ = 0;
    bool committed_ = false;
};

}  // namespace replacing

// For tests: when set, called by Replacement::Begin once the temporary file
// exists with its final owner, group and mode, before anything is written to
// it, with the destination's folder (a path), the private folder's name in it
// and the temporary file's descriptor. The image-object library has its own
// copy, which it exports under this name.
extern "C" void (*kalmio_replacing_hook)(const char *folder, const char *privateFolder,
                                         int descriptor);
