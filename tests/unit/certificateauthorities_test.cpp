#include "updater/core/certificateauthorities.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using korvane::updater::certificateAuthoritiesFile;

struct System
{
    const char *name;
    const char *builtIn;
    std::set<std::string> files;
    std::string expected;
};

// The libcurl that a bundle carries was built on Debian; the systems it
// lands on keep their authorities where their own libcurl looks.
TEST(CertificateAuthorities, AreTheSystemsOwnWhereTheBuiltInFileIsMissing)
{
    const char *debian = "/etc/ssl/certs/ca-certificates.crt";
    const System systems[] = {
        {"Debian", debian, {debian}, ""},
        {"Arch", debian, {debian, "/etc/ssl/cert.pem"}, ""},
        {"Fedora", debian,
            {"/etc/pki/tls/certs/ca-bundle.crt",
                "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem"},
            "/etc/pki/tls/certs/ca-bundle.crt"},
        {"openSUSE", debian, {"/etc/ssl/ca-bundle.pem"}, "/etc/ssl/ca-bundle.pem"},
        {"a system with none", debian, {}, ""},
        {"a libcurl built without a file", nullptr, {debian}, debian},
    };
    for (const System &system : systems) {
        SCOPED_TRACE(system.name);
        EXPECT_EQ(certificateAuthoritiesFile(system.builtIn,
                      [&](const std::string &file) { return system.files.count(file) > 0; }),
            system.expected);
    }
}

} // namespace
