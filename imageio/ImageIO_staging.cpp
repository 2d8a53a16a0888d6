// Image-file library: files written under a temporary name and moved into
// place only when complete.
#include <sys/stat.h>

#include <string>

#include "ImageIO_internal.h"
#include "utility.h"

namespace imageio {

StagedFile::StagedFile(const char *destination, const char *extension, bool byName)
{
    if (destination && replacement_.Begin(destination, extension, byName)) {
        // Both paths lead through /proc: without it (or where it does not
        // lead to this file) the file cannot be opened by name.
        struct stat reached, made;
        if (stat(replacement_.Path().c_str(), &reached) == 0 &&
            fstat(replacement_.Descriptor(), &made) == 0 && reached.st_dev == made.st_dev &&
            reached.st_ino == made.st_ino) {
            path_ = replacement_.Path();
            shortPath_ = "/proc/self/fd/" + std::to_string(replacement_.Descriptor());
        }
    }
}

std::string IcsFileName(const std::string &path)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        const std::string extension = path.substr(dot + 1);
        if (EqualNoCase(extension.c_str(), "ics")) {
            return path;
        }
        if (EqualNoCase(extension.c_str(), "ids")) {
            std::string name = path;
            name[dot + 2] = extension[1] == 'D' ? 'C' : 'c';
            return name;
        }
    }
    return path + ".ics";
}

}  // namespace imageio
