#include "cachestore.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <system_error>

namespace korvane {
namespace {

constexpr std::size_t HashDigits = 16;

bool isHexDigit(char c)
{
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

} // namespace

bool isCacheEntryFile(std::string_view fileName)
{
    static constexpr std::array<std::string_view, 3> Suffixes {"_0", "_1", "_s"};
    if (fileName.size() != HashDigits + 2)
        return false;
    const std::string_view hash = fileName.substr(0, HashDigits);
    const std::string_view suffix = fileName.substr(HashDigits);
    return std::all_of(hash.begin(), hash.end(), isHexDigit)
        && std::find(Suffixes.begin(), Suffixes.end(), suffix) != Suffixes.end();
}

int deleteCacheEntries(const std::filesystem::path &directory)
{
    std::error_code error;
    std::filesystem::recursive_directory_iterator entries(
        directory, std::filesystem::directory_options::skip_permission_denied, error);
    if (error)
        return 0;
    int deleted = 0;
    for (const std::filesystem::directory_entry &entry : entries) {
        std::error_code entryError;
        if (!entry.is_regular_file(entryError)
            || !isCacheEntryFile(entry.path().filename().string()))
            continue;
        if (std::filesystem::remove(entry.path(), entryError))
            ++deleted;
    }
    return deleted;
}

} // namespace korvane
