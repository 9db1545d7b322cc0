#pragma once

#include <filesystem>
#include <string_view>

namespace korvane {

// The browser keeps its HTTP cache on disk, one set of files per entry, named
// after the hash of the entry's key: 16 hexadecimal digits, then "_0" or "_1"
// for the entry's streams or "_s" for its sparse data. Cookies never live
// there: they have their own store beside the profile.
bool isCacheEntryFile(std::string_view fileName);

// Deletes every cache entry under the directory, whatever the folder the
// engine keeps them in, and returns how many files went.
// A file that cannot be deleted is skipped and the walk goes on; the cache's
// index stays, since the cache treats an entry whose files are gone as absent
// and fetches it anew. A missing or unreadable directory deletes nothing.
int deleteCacheEntries(const std::filesystem::path &directory);

} // namespace korvane
