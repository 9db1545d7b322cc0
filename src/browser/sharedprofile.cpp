#include "sharedprofile.h"

#include <QWebEngineProfile>

#include <memory>

namespace korvane {
namespace {

std::unique_ptr<QWebEngineProfile> &profileSlot()
{
    static std::unique_ptr<QWebEngineProfile> profile;
    return profile;
}

} // namespace

QWebEngineProfile *sharedProfile()
{
    auto &profile = profileSlot();
    if (!profile) {
        // A storage name makes the profile persistent, under the application's
        // own data and cache directories.
        profile = std::make_unique<QWebEngineProfile>(QStringLiteral("korvane"));
        profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
        profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    }
    return profile.get();
}

void releaseSharedProfile()
{
    profileSlot().reset();
}

} // namespace korvane
