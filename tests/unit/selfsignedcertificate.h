#pragma once

#include <string>

// A certificate for an IP address, signed by its own key and so trusted by
// no one, written as PEM files into a directory.
struct SelfSignedCertificate
{
    SelfSignedCertificate(const std::string &directory, const std::string &ipAddress);

    std::string certificatePath;
    std::string keyPath;
};
