#include "updatecheck.h"

#include "httpclient.h"
#include "signedsetup.h"
#include "versionfile.h"
#include "versionorder.h"

#include "base/logrules.h"

#include <QByteArray>

#include <exception>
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

// Passes a download on and counts its bytes, for the log.
class CountedBody : public BodySink
{
public:
    explicit CountedBody(BodySink &next)
        : m_next(next)
    { }

    void write(const char *data, std::size_t size) override
    {
        m_next.write(data, size);
        m_bytes += size;
    }

    std::size_t bytes() const { return m_bytes; }

private:
    BodySink &m_next;
    std::size_t m_bytes = 0;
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

Ending download(const UpdateServices &services, const VersionOffer &offer,
    const std::string &setupAddress, const std::function<bool()> &stopRequested)
{
    services.log.event(QStringLiteral("update: downloading %1").arg(loggable(setupAddress)));
    std::size_t received = 0;
    try {
        const std::unique_ptr<SetupDownload> download = services.files.begin();
        SignedSetupBody body(*download);
        CountedBody counted(body);
        try {
            services.http.Get(setupAddress, counted);
        } catch (...) {
            received = counted.bytes();
            throw;
        }
        received = counted.bytes();
        if (stopRequested())
            return Ending::Stopped;
        services.log.event(QStringLiteral("update: received %1 bytes").arg(received));
        // Signed for another version, it may be an old setup offered as a new
        // one: only the version offered is installed.
        const std::optional<std::string> signedVersion = body.verify(services.signature);
        if (!signedVersion) {
            services.log.event(
                QStringLiteral("update: refused: no signature of a trusted key for these bytes"));
            return Ending::Failed;
        }
        if (*signedVersion != offer.version.toStdString()) {
            services.log.event(QStringLiteral("update: refused: signed for version %1, not %2")
                                   .arg(QString::fromStdString(*signedVersion), offer.version));
            return Ending::Failed;
        }
        download->install();
    } catch (...) {
        // Closing the connection at program end fails the request: that is
        // a stop, not a failed download.
        if (stopRequested())
            return Ending::Stopped;
        services.log.event(QStringLiteral("update: download failed after %1 bytes: %2")
                               .arg(received)
                               .arg(reason(std::current_exception())));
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
