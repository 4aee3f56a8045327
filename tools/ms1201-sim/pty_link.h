// The --link of ms1201-sim: a symbolic link, at a path the user chose, to the pseudo-terminal.
// Only a link is ever replaced or removed: a file of the user's at that path stays as it was.
#pragma once

#include <string>

class PtyLink {
public:
    PtyLink() = default;
    PtyLink(const PtyLink &) = delete;
    PtyLink &operator=(const PtyLink &) = delete;
    // Removes the link, if it is still the one made here.
    ~PtyLink();

    // Makes `path` a link to `target`. A link to a pseudo-terminal already there (left by an
    // earlier run that was killed) is replaced; anything else is refused. False and `error` set
    // on failure.
    bool make(const std::string &path, const std::string &target, std::string &error);

private:
    std::string path_;
    std::string target_;
};
