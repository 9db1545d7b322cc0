#pragma once

#include <functional>
#include <string>

namespace korvane::updater {

// The file of certificate authorities that the update server's certificate
// is checked against, where libcurl's own would find none: the empty string
// while the file it was built to read exists. A bundled launcher carries a
// libcurl built on Debian, which reads Debian's file; other distributions
// keep the same authorities in files of their own.
std::string certificateAuthoritiesFile(
    const char *builtIn, const std::function<bool(const std::string &)> &exists);

} // namespace korvane::updater
