#include "certificateauthorities.h"

#include <array>

namespace korvane::updater {

std::string certificateAuthoritiesFile(
    const char *builtIn, const std::function<bool(const std::string &)> &exists)
{
    if (builtIn && exists(builtIn))
        return {};
    // Where each family keeps the authorities its system trusts, as one file.
    static const std::array<const char *, 5> Known = {
        "/etc/ssl/certs/ca-certificates.crt", // Debian, Ubuntu, Arch
        "/etc/pki/tls/certs/ca-bundle.crt", // Fedora
        "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem", // Fedora, by its source
        "/etc/ssl/ca-bundle.pem", // openSUSE
        "/etc/ssl/cert.pem", // others
    };
    for (const char *file : Known) {
        if (exists(file))
            return file;
    }
    return {};
}

} // namespace korvane::updater
