// Putting a completely written file in the place of the one a save names.
//
// Every writer of the program and of the image-object library follows the
// same rules, so this helper is compiled into both (the library does not
// link the program) and depends on the C and POSIX libraries only:
//
// - A save through a symbolic link replaces the file the link leads to and
//   keeps the link. A link anywhere on the path, for a folder or for the
//   file, that lies in a folder that everybody may write and that has the
//   sticky bit (a /tmp) is followed only when its owner is this process's
//   user or the folder's owner, as the kernel's protected_symlinks rule
//   follows it for a plain open; any other is refused. The path is walked
//   here a name at a time, so the rule holds whatever the system's own
//   setting.
// - A destination that opening for writing would refuse is refused before
//   anything is written: a folder or any other file that is not a regular
//   file, a file this process may not write, and, in a folder with the
//   sticky bit, another user's file that this process could not replace.
// - The file is written in a private folder (mode 0700; in a folder with
//   the set-group-ID bit, with that bit too) made for the save in the
//   destination's folder, and renamed over the destination only when
//   the writer has written it. Where no such folder can be made (a folder
//   this process may not create files in), the save is refused as well: a
//   failed or cancelled save never leaves a partial file or a damaged old
//   one. A new file that its writer reaches through its descriptor is made
//   without a name (O_TMPFILE) in the destination's folder instead, where
//   the file system can, and linked there under the destination's name when
//   written; nobody can reach it before, and a series of new files costs
//   no folder made and removed for each. A new file is put in place only
//   where its name is still free: a file that took the name while it was
//   written stays, and the save fails.
// - The destination's folder and the private folder are opened once and
//   used through their descriptors: another user who may write in the
//   destination's folder can rename or replace names there, but cannot send
//   the save into a folder or onto a file of theirs, nor read what is
//   written. (The file the save replaces is the one found under the
//   destination's name, as for any program that saves by name.)
// - A new file is created as a plain open(O_CREAT) with mode 0666 creates
//   it in the destination's folder: the umask, or the folder's default ACL,
//   gives its permissions, and the folder's set-group-ID bit its group.
// - A replaced file's successor gets, before any data is written, the owner
//   and group of the old file (as far as this process may give them), its
//   permissions without the set-user-ID and set-group-ID bits, its access
//   ACL (none where it had none, whatever the folder's default ACL) and its
//   user.* extended attributes. Where the owner or the group cannot be
//   kept, everybody else keeps the rights they had through the access ACL:
//   the old owner (unless root, whom no mode stops) and the old group get
//   entries with theirs, the new group what it had (everybody else's
//   rights, unless an entry named it), and this process's user, as the
//   owner, what it could do to the old file, so that whoever could write it
//   can still write it. Where the file system holds no ACLs, nobody gains a
//   right: the group and everybody else keep only what all who may now fall
//   among them had (the old owner; with a new group, the old group's members
//   too).
// - A replaced file is flushed to disk before the rename, and the folder
//   after it. A new file replaces nothing that a crash could lose, and is
//   not flushed.
#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>

namespace replacing {

// Writes size bytes from data to fd, again after an interruption by a
// signal and after a partial write; false on any other failure.
bool WriteAll(int fd, const void *data, size_t size);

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
    // extension is for writers that append it to any name they are given
    // that does not end with it (compared without case): the temporary file's
    // name in the private folder then ends with it, so that such a writer
    // writes that very file; it is still renamed to the destination's name.
    // byName is for writers that create or open the file by its name in a
    // folder (a writer given an extension is one): they are always given a
    // private folder, where they may also leave files of their own.
    bool Begin(const std::string &destination, const char *extension = nullptr,
               bool byName = false);
    // The temporary file, open for reading and writing (-1 before a
    // successful Begin). It stays this object's: a writer that wants a
    // stream of its own opens one on a dup() of it.
    int Descriptor() const { return file_; }
    // For writers that can only open a file by a path: one that leads through
    // this process's descriptor of the private folder
    // ("/proc/self/fd/<folder>/<name>"), so that moving or replacing the
    // folder by its name cannot send the writer elsewhere, or, for a file
    // without a name, through the file's own ("/proc/self/fd/<file>"). Empty
    // before a successful Begin.
    const std::string &Path() const { return path_; }
    // Moves the written file over the destination (flushing a replaced one
    // as above). False when it cannot be moved, and when the temporary file
    // is still empty: its writer then wrote nothing, or wrote another file.
    bool Commit();

private:
    bool MakeUnnamedFile();
    bool MakePrivateFolder();
    bool PutNew();
    // Makes mode the file's final permissions. Writers that open it by a
    // path need to read and write it as its owner (owned: this user) until
    // it is put in place, so meanwhile its owner holds both; the mode is set
    // now where that differs or always is true.
    bool SetMode(mode_t mode, bool owned, bool always);
    bool RemovePrivateFolder();

    int parent_ = -1;     // the destination's folder
    int private_ = -1;    // the private folder in it (opened with O_PATH)
    int file_ = -1;
    std::string folder_;       // the destination's folder as a path (for the test hook)
    std::string folderName_;   // the private folder's name in parent_
    std::string name_;         // the destination's name in parent_
    std::string stagedName_;   // the temporary file's name in the private folder
    std::string path_;
    mode_t mode_ = 0;          // the permissions it is renamed with
    bool restoreMode_ = false; // mode_ is set again before the rename
    bool replaces_ = false;    // an existing file is replaced
    dev_t device_ = 0;
    ino_t inode_ = 0;
    bool committed_ = false;
};

}  // namespace replacing

// For tests: when set, called by Replacement::Begin with the destination's
// folder (a path) and the private folder's name in it, twice: with
// descriptor -1 as soon as the private folder has been made, before it is
// opened, and with the temporary file's descriptor once that file exists
// with its final owner, group and mode, before anything is written to it
// (only the second, with "" for the folder, for a file made without a
// name).
// The image-object library has its own copy, which it exports under this
// name.
extern "C" void (*kalmio_replacing_hook)(const char *folder, const char *privateFolder,
                                         int descriptor);
