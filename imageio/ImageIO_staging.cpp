// Image-file library: files written under a temporary name and moved into
// place only when complete.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "ImageIO_internal.h"
#include "utility.h"

namespace imageio {

StagedFile::StagedFile(const char *destination)
{
    if (!destination) {
        return;
    }
    // A destination that is a symbolic link is written through to its target.
    destination_ = ReplacedFile(destination);
    const size_t slash = destination_.find_last_of('/');
    const std::string directory =
        slash == std::string::npos ? std::string() : destination_.substr(0, slash + 1);
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[48];
        std::snprintf(name, sizeof name, ".kalmio-%ld-%u.tmp", static_cast<long>(getpid()),
                      counter++);
        const std::string candidate = directory + name;
        if (candidate.size() >= MAX_PATHNAME_LEN) {
            break;
        }
        const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            close(fd);
            path_ = candidate;
            return;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    path_ = destination_;
    direct_ = true;
    existed_ = access(destination_.c_str(), F_OK) == 0;
}

StagedFile::~StagedFile()
{
    if (!committed_ && !path_.empty() && !(direct_ && existed_)) {
        std::remove(path_.c_str());
    }
}

bool StagedFile::Commit()
{
    if (path_.empty()) {
        return true;
    }
    if (!direct_ && !MoveIntoPlace(path_, destination_)) {
        return false;
    }
    committed_ = true;
    return true;
}

PendingFile::~PendingFile()
{
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

bool PendingFile::Create(const std::string &finalPath)
{
    // A final path that is a symbolic link is written through to its target.
    final_ = ReplacedFile(finalPath);
    const size_t slash = final_.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : final_.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? final_ : final_.substr(slash + 1);
    std::string pattern = dir + (slash == std::string::npos ? "/" : "") + ".kalmio-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        return false;
    }
    folder_ = pattern;
    temp_ = folder_ + "/" + name;
    return true;
}

bool PendingFile::Commit()
{
    return MoveIntoPlace(temp_, final_);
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
