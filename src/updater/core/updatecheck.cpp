#include "updatecheck.h"

#include "httpclient.h"
#include "setupfetch.h"
#include "signedsetup.h"
#include "versionfile.h"
#include "versionorder.h"

#include "base/logrules.h"

#include <QByteArray>

#include <exception>
#include <optional>
#include <utility>

namespace korvane::updater {

namespace {

// Takes the version file whole, up to a size no real one comes near.
class VersionFileBody : public BodySink
{
public:
    void write(const char *data, std::size_t size) override
    {
        if (static_cast<std::size_t>(MaxVersionFileSize - m_bytes.size()) < size)
            throw HttpError("the version file is too large");
        m_bytes.append(data, static_cast<qsizetype>(size));
    }

    QByteArray take() { return std::exchange(m_bytes, {}); }

private:
    QByteArray m_bytes;
};

// Takes the setup program's bytes and forgets them: only their digest counts.
class Discard : public BodySink
{
public:
    void write(const char *, std::size_t) override { }
};

QString loggable(const std::string &address)
{
    return supportlog::loggableAddress(QString::fromStdString(address));
}

// Why a request failed, with the address it names cut down as any logged one.
QString reason(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const HttpError &e) {
        const QString why = QString::fromLocal8Bit(e.what());
        return e.address().empty() ? why : QStringLiteral("%1: %2").arg(loggable(e.address()), why);
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

// Downloaded: the setup program is in place, ready for the hand-over.
enum class Ending { Downloaded, HandedOver, Stopped, Failed };

// Whether the download holds a setup program signed by a trusted key for
// exactly the version offered: an old setup offered as a new one, or bytes
// put together wrongly, are never installed.
bool signedForOffer(
    const UpdateServices &services, SetupDownload &download, const VersionOffer &offer)
{
    Discard setupProgram;
    SignedSetupBody body(setupProgram);
    download.readBack(body);
    const std::optional<std::string> signedVersion = body.verify(services.signature);
    if (!signedVersion) {
        services.log.event(
            QStringLiteral("update: refused: no signature of a trusted key for these bytes"));
        return false;
    }
    if (*signedVersion != offer.version.toStdString()) {
        services.log.event(QStringLiteral("update: refused: signed for version %1, not %2")
                               .arg(QString::fromStdString(*signedVersion), offer.version));
        return false;
    }
    return true;
}

// Puts the new setup together from the installed one and the parts it lacks;
// false when that did not give the setup offered, and the whole is to be
// downloaded instead.
bool downloadedByParts(const UpdateServices &services, SetupFetch &fetch, SetupDownload &download,
    const VersionOffer &offer, const std::string &setupAddress)
{
    const std::unique_ptr<InstalledSetup> installed = services.files.installedSetup();
    if (!installed) {
        services.log.event(QStringLiteral(
            "update: no installed setup to take parts from; downloading the whole setup"));
        return false;
    }
    const std::optional<BlockMap> map = fetch.blockMap(setupAddress + BlockMapSuffix);
    if (!map)
        return false;
    try {
        fetch.byMap(setupAddress, *map, *installed);
    } catch (const CannotPatch &refusal) {
        services.log.event(QStringLiteral("update: differential download given up: %1; "
                                          "downloading the whole setup")
                               .arg(QString::fromLocal8Bit(refusal.what())));
        download.restart(0, {});
        return false;
    }
    if (signedForOffer(services, download, offer))
        return true;
    services.log.event(QStringLiteral("update: downloading the whole setup instead"));
    download.restart(0, {});
    return false;
}

Ending download(const UpdateServices &services, const VersionOffer &offer,
    const std::string &setupAddress, const std::function<bool()> &stopRequested)
{
    services.log.event(QStringLiteral("update: downloading %1").arg(loggable(setupAddress)));
    std::unique_ptr<SetupDownload> download;
    std::optional<SetupFetch> fetch;
    try {
        download = services.files.begin();
        fetch.emplace(services, *download, stopRequested);
        if (!downloadedByParts(services, *fetch, *download, offer, setupAddress)) {
            fetch->whole(setupAddress);
            if (stopRequested()) {
                if (!download->record().empty())
                    download->keep();
                return Ending::Stopped;
            }
            if (!signedForOffer(services, *download, offer))
                return Ending::Failed;
        }
        download->install(download->size() - TrailerSize);
    } catch (...) {
        // What came of a transfer that broke off or ran out of time is kept
        // for the next start; bytes that failed otherwise are of no use.
        const std::exception_ptr failure = std::current_exception();
        bool keep = stopRequested() || (fetch && fetch->pastDeadline());
        try {
            std::rethrow_exception(failure);
        } catch (const DownloadDeadline &) {
            keep = true;
        } catch (const AnswerRefused &) {
        } catch (const HttpError &error) {
            keep = keep || error.mayPassAgain();
        } catch (...) { }
        // Bytes under no record could not be taken up.
        keep = keep && download && !download->record().empty();
        if (keep)
            download->keep();
        // Closing the connection at program end fails the request: that is
        // a stop, not a failed download.
        if (stopRequested())
            return Ending::Stopped;
        services.log.event(
            QStringLiteral("update: download failed after %1 bytes: %2%3")
                .arg(fetch ? fetch->moved() : 0)
                .arg(reason(failure))
                .arg(download && keep ? QStringLiteral("; what came is kept for the next start")
                                      : QString()));
        return Ending::Failed;
    }
    services.log.event(QStringLiteral("update: signature checked, setup program in place"));
    return stopRequested() ? Ending::Stopped : Ending::Downloaded;
}

Ending handOver(const UpdateServices &services)
{
    services.log.event(QStringLiteral("update: handing over to reinstall.sh"));
    try {
        switch (services.handOver.run()) {
        case HandOver::Result::Succeeded:
            services.log.event(QStringLiteral("update: reinstall.sh installed the new version"));
            return Ending::HandedOver;
        case HandOver::Result::Failed:
            // A script that leaves the version as it was restarts nothing,
            // so the player gets this launcher back.
            services.log.event(
                QStringLiteral("update: reinstall.sh installed nothing; the launcher stays"));
            return Ending::Failed;
        case HandOver::Result::CouldNotStart:
            break;
        }
    } catch (...) { }
    services.log.event(QStringLiteral("update: reinstall.sh could not be started"));
    return Ending::Failed;
}

Ending downloadAndHandOver(const UpdateServices &services, const VersionOffer &offer,
    const std::string &setupAddress, const std::function<bool()> &stopRequested)
{
    const Ending downloaded = download(services, offer, setupAddress, stopRequested);
    return downloaded == Ending::Downloaded ? handOver(services) : downloaded;
}

} // namespace

void runUpdateCheck(const UpdateServices &services, const std::function<bool()> &stopRequested)
{
    const UpdateSettings settings = services.settings.read();
    if (settings.versionFile.isEmpty() || settings.updaterServer.isEmpty()
        || settings.current.isEmpty())
        return;

    if (stopRequested())
        return;
    const std::string versionAddress = serverAddress(settings.updaterServer, settings.versionFile);
    services.log.event(QStringLiteral("update check: %1 installed, asking %2")
                           .arg(settings.current, loggable(versionAddress)));
    VersionFileBody versionFile;
    try {
        services.http.Get(versionAddress, versionFile);
    } catch (...) {
        if (!stopRequested())
            services.log.event(QStringLiteral("update check: version file not read: %1")
                                   .arg(reason(std::current_exception())));
        return;
    }
    const std::optional<VersionOffer> offer = parseVersionFile(versionFile.take());
    if (!offer) {
        services.log.event(QStringLiteral("update check: the version file names no setup"));
        return;
    }
    if (!mayReplace(offer->version, settings.current)) {
        services.log.event(
            QStringLiteral("update check: %1 offered, no update").arg(offer->version));
        return;
    }
    services.log.event(QStringLiteral("update check: %1 offered, updating").arg(offer->version));
    const std::string setupAddress = serverAddress(settings.updaterServer, offer->setupPath);

    if (stopRequested())
        return;
    services.windows.showProgressWindow();
    switch (downloadAndHandOver(services, *offer, setupAddress, stopRequested)) {
    case Ending::Failed:
        services.log.event(QStringLiteral("update: failed; the launcher is shown again"));
        services.windows.giveBackLauncher();
        break;
    case Ending::Stopped:
        services.log.event(QStringLiteral("update: stopped as the launcher ends"));
        break;
    case Ending::Downloaded:
    case Ending::HandedOver:
        break;
    }
}

} // namespace korvane::updater
