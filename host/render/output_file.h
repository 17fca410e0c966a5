// The file-system steps of writing an output file safely, which differ between
// systems (POSIX on Linux, Win32 on Windows): a new empty file made beside the
// output, moved into the output's place when complete. The build compiles
// exactly one implementation.
//
// Used from one thread.
#pragma once

#include <string>

namespace tbhost {

// Whether path names an existing folder.
bool isFolder(const std::string& path);

// The file a write to path replaces: path, or the target of the symbolic
// links it names (followed to the end, relative to each link's folder).
std::string outputTarget(const std::string& path);

// Makes a new, empty file of a unique name in the folder of path (the current
// folder when path has none), with the permissions of the file at path when
// there is one (and its owner and group, where the system allows), else those
// any new file gets, and answers its name. Answers "" and fills *reason (the system's text) when the
// folder is missing or the file cannot be made there.
std::string createFileBeside(const std::string& path, std::string* reason);

// Moves from into the place of to, replacing a file there. False with the
// system's text in *reason.
bool moveFileOver(const std::string& from, const std::string& to, std::string* reason);

void removeFile(const std::string& path);

// Puts standard output in binary mode, where systems make a difference.
void useBinaryStandardOutput();

}  // namespace tbhost
