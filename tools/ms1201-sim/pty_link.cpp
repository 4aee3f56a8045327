#include "pty_link.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Where the link at `path` points; empty when it is no symbolic link.
std::string link_target(const std::string &path)
{
    char target[4096];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

// The pseudo-terminals' folder, as the link's own target names it ("/dev/pts/").
std::string pty_folder(const std::string &target)
{
    return target.substr(0, target.rfind('/') + 1);
}

} // namespace

PtyLink::~PtyLink()
{
    if (!path_.empty() && link_target(path_) == target_) {
        ::unlink(path_.c_str());
    }
}

bool PtyLink::make(const std::string &path, const std::string &target, std::string &error)
{
    struct stat existing { };
    if (::lstat(path.c_str(), &existing) == 0) {
        const std::string old = link_target(path);
        if (!S_ISLNK(existing.st_mode) || old.rfind(pty_folder(target), 0) != 0) {
            error = path + ": already exists and is not a link to a pseudo-terminal; left as it is";
            return false;
        }
        // The new link is made beside the old one and renamed over it: the path is never missing.
        const std::string fresh = path + ".new" + std::to_string(::getpid());
        if (::symlink(target.c_str(), fresh.c_str()) != 0) {
            error = fresh + ": " + std::strerror(errno);
            return false;
        }
        if (std::rename(fresh.c_str(), path.c_str()) != 0) {
            error = path + ": " + std::strerror(errno);
            ::unlink(fresh.c_str());
            return false;
        }
    } else if (::symlink(target.c_str(), path.c_str()) != 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    path_ = path;
    target_ = target;
    return true;
}
