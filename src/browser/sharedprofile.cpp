#include "sharedprofile.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <memory>

namespace korvane {
namespace {

std::unique_ptr<QWebEngineProfile> &profileSlot()
{
    static std::unique_ptr<QWebEngineProfile> profile;
    return profile;
}

// Held from the first page to the end of the run.
std::unique_ptr<QLockFile> &storeLock()
{
    static std::unique_ptr<QLockFile> lock;
    return lock;
}

// The engine keeps a store's cookies and cache for one process at a time;
// two launchers on the same files would spoil them. Each running launcher
// takes the first store that no other one holds, and keeps its own login in
// it for the next time. A lock whose holder has died is taken over.
QString claimStore()
{
    const QString directory = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(directory);
    for (int slot = 1;; ++slot) {
        const QString name
            = slot == 1 ? QStringLiteral("korvane") : QStringLiteral("korvane-%1").arg(slot);
        auto lock = std::make_unique<QLockFile>(directory + "/" + name + ".lock");
        // A launcher runs for hours: only a dead holder frees its store.
        lock->setStaleLockTime(0);
        if (lock->tryLock(0)) {
            storeLock() = std::move(lock);
            return name;
        }
        // A lock that cannot even be written leaves the store to the
        // engine, which copes with a store it cannot write either.
        if (lock->error() != QLockFile::LockFailedError)
            return name;
    }
}

} // namespace

QWebEngineProfile *sharedProfile()
{
    auto &profile = profileSlot();
    if (!profile) {
        // A storage name makes the profile persistent, under the application's
        // own data and cache directories.
        profile = std::make_unique<QWebEngineProfile>(claimStore());
        profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
        profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
        // No page reaches the desktop: an address of a scheme the engine does
        // not know goes nowhere, instead of to the desktop's handler for it,
        // and a script opens a window only on the player's click or key press
        // (the engine's popup blocker), once for each.
        QWebEngineSettings *settings = profile->settings();
        settings->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
        settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    }
    return profile.get();
}

void releaseSharedProfile()
{
    profileSlot().reset();
    storeLock().reset();
}

} // namespace korvane
