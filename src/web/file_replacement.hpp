// Putting a file's new content in place whole, so that a kill or a power cut
// at any moment leaves either the old content or the new.
#pragma once

#include <string>

namespace tracekit {

// The temporary file that new content of a file is written to first:
// .NAME.partial beside it.
std::string partial_file_name(const std::string& path);

// How a replacement went.
struct FileReplacement {
    bool replaced = false;  // the new content is in place
    std::string problem;    // what failed, with the system's reason, as
                            // "cannot write \".ION1.DAT.partial\": No space left on device";
                            // when replaced, only the sync of the folder failed
};

// Writes `bytes` to the temporary file (emptied first if a killed run left
// one), syncs it to the disk, renames it over `path` and syncs the folder.
// The new file keeps the permissions of the one it replaces. When it fails
// before the rename the file is as it was and the temporary file is removed.
//
//   path   the file to replace (or create); not a symbolic link
//   bytes  its whole new content
FileReplacement replace_file_whole(const std::string& path, const std::string& bytes);

}  // namespace tracekit
