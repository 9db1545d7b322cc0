#include "updatecheck.h"

#include "httpclient.h"
#include "signedsetup.h"
#include "versionfile.h"
#include "versionorder.h"

#include <QByteArray>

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

enum class Ending { HandedOver, Stopped, Failed };

Ending downloadAndHandOver(const UpdateServices &services, const VersionOffer &offer,
    const std::string &setupAddress, const std::function<bool()> &stopRequested)
{
    try {
        const std::unique_ptr<SetupDownload> download = services.files.begin();
        SignedSetupBody body(*download);
        services.http.Get(setupAddress, body);
        if (stopRequested())
            return Ending::Stopped;
        // Signed for another version, it may be an old setup offered as a new
        // one: only the version offered is installed.
        const std::optional<std::string> signedVersion = body.verify(services.signature);
        if (!signedVersion || *signedVersion != offer.version.toStdString())
            return Ending::Failed;
        download->install();
    } catch (...) {
        // Closing the connection at program end fails the request: that is
        // a stop, not a failed download.
        return stopRequested() ? Ending::Stopped : Ending::Failed;
    }
    if (stopRequested())
        return Ending::Stopped;
    try {
        // A script that leaves the version as it was restarts nothing, so the
        // player gets this launcher back.
        return services.handOver.run() == HandOver::Result::Succeeded ? Ending::HandedOver
                                                                      : Ending::Failed;
    } catch (...) {
        return Ending::Failed;
    }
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
    VersionFileBody versionFile;
    try {
        services.http.Get(serverAddress(settings.updaterServer, settings.versionFile), versionFile);
    } catch (...) {
        return;
    }
    const std::optional<VersionOffer> offer = parseVersionFile(versionFile.take());
    if (!offer || !mayReplace(offer->version, settings.current))
        return;
    const std::string setupAddress = serverAddress(settings.updaterServer, offer->setupPath);

    if (stopRequested())
        return;
    services.windows.showProgressWindow();
    if (downloadAndHandOver(services, *offer, setupAddress, stopRequested) == Ending::Failed)
        services.windows.giveBackLauncher();
}

} // namespace korvane::updater
