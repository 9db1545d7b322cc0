#include "signedfile.h"

#include "updater/core/blockmap.h"
#include "updater/core/signedsetup.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvane::signing {

namespace {

constexpr std::size_t PieceSize = 64 * 1024;

class InputFile
{
public:
    explicit InputFile(const std::string &path)
        : m_path(path)
        , m_file(std::fopen(path.c_str(), "rb"))
    {
        if (!m_file)
            throw SigningError("cannot read " + path + ": " + std::strerror(errno));
    }
    ~InputFile() { std::fclose(m_file); }
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;

    // Hands every piece of the file to take, in order.
    template<typename Take> void readAll(Take take)
    {
        std::vector<char> piece(PieceSize);
        std::size_t size;
        while ((size = std::fread(piece.data(), 1, piece.size(), m_file)) > 0)
            take(piece.data(), size);
        if (std::ferror(m_file))
            throw SigningError("cannot read " + m_path);
    }

private:
    std::string m_path;
    std::FILE *m_file;
};

struct FileIdentity
{
    dev_t device;
    ino_t inode;
};

std::optional<FileIdentity> identityOf(const std::string &path)
{
    struct stat status = {};
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return FileIdentity {status.st_dev, status.st_ino};
}

// Refuses an output that is there already, naming the file it would have
// destroyed when it is one of the command's own: the same file counts, by
// whatever name, since a link or another spelling of the name reaches it too.
void refuseExisting(const std::string &output, const std::vector<NamedFile> &own)
{
    struct stat status = {};
    if (::lstat(output.c_str(), &status) != 0) {
        if (errno == ENOENT)
            return;
        throw SigningError("cannot create " + output + ": " + std::strerror(errno));
    }
    if (const std::optional<FileIdentity> target = identityOf(output)) {
        for (const NamedFile &file : own) {
            const std::optional<FileIdentity> identity = identityOf(file.path);
            if (identity && identity->device == target->device && identity->inode == target->inode)
                throw SigningError("refusing to write over " + file.role + " " + file.path + ": "
                    + output + " is the same file");
        }
    }
    throw SigningError("refusing to replace " + output + ": File exists");
}

// A file written under a name of its own and given its real name only once
// complete and on the disk; the real name is never taken from a file already
// there. Dropped unfinished, it is removed.
class OutputFile
{
public:
    OutputFile(const std::string &path, const std::vector<NamedFile> &own)
        : m_path(path)
        , m_partPath(path + ".XXXXXX")
    {
        refuseExisting(path, own);
        m_file = ::mkostemp(m_partPath.data(), O_CLOEXEC);
        if (m_file < 0)
            throw SigningError("cannot create " + m_partPath + ": " + std::strerror(errno));
        // Published for anyone to download: readable by all.
        ::fchmod(m_file, 0644);
    }
    ~OutputFile()
    {
        if (m_file >= 0)
            ::close(m_file);
        if (!m_committed)
            ::unlink(m_partPath.c_str());
    }
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    void write(const void *data, std::size_t size)
    {
        const char *bytes = static_cast<const char *>(data);
        while (size > 0) {
            const ssize_t written = ::write(m_file, bytes, size);
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0)
                throw SigningError("cannot write " + m_partPath + ": " + std::strerror(errno));
            bytes += written;
            size -= static_cast<std::size_t>(written);
        }
    }

    void commit()
    {
        // On the disk before it has its name, so a crash never leaves a
        // signed file with a hole in it.
        if (::fsync(m_file) != 0 || ::close(std::exchange(m_file, -1)) != 0)
            throw SigningError("cannot write " + m_partPath + ": " + std::strerror(errno));
        // A link fails where the name is taken, where a rename would replace.
        if (::link(m_partPath.c_str(), m_path.c_str()) != 0) {
            const int error = errno;
            if (error == EEXIST)
                refuseExisting(m_path, {});
            throw SigningError("cannot write " + m_path + ": " + std::strerror(error));
        }
        m_committed = true;
        ::unlink(m_partPath.c_str());
        syncDirectoryOf(m_path);
    }

private:
    static void syncDirectoryOf(const std::string &path)
    {
        const std::string::size_type slash = path.rfind('/');
        const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
        const int descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (descriptor >= 0) {
            ::fsync(descriptor);
            ::close(descriptor);
        }
    }

    std::string m_path;
    std::string m_partPath;
    int m_file = -1;
    bool m_committed = false;
};

// Takes the signed file's setup program and forgets it: only its digest counts.
class Discard : public updater::BodySink
{
public:
    void write(const char *, std::size_t) override { }
};

} // namespace

void signFile(const PrivateKey &key, const std::string &version, const std::string &input,
    const std::string &output, const std::vector<NamedFile> &own)
{
    const std::optional<updater::VersionField> field = updater::versionField(version);
    if (!field)
        throw SigningError("not a version to sign: '" + version + "' (1 to "
            + std::to_string(updater::VersionFieldSize) + " bytes, no NUL)");
    InputFile in(input);
    OutputFile out(output, own);
    updater::Sha512 digest;
    in.readAll([&](const char *data, std::size_t size) {
        digest.add(data, size);
        out.write(data, size);
    });
    const updater::SignedMessage message = updater::signedMessage(*field, digest.finish());
    const updater::Signature signature = key.sign(message.data(), message.size());
    out.write(field->data(), field->size());
    out.write(signature.data(), signature.size());
    out.write(updater::SignatureTag, updater::SignatureTagSize);
    out.commit();
}

std::size_t writeBlockMap(
    const std::string &input, const std::string &output, const std::vector<NamedFile> &own)
{
    InputFile in(input);
    OutputFile out(output, own);
    updater::BlockMap map;
    updater::Chunker chunker([&map](const updater::Chunk &chunk) { map.chunks.push_back(chunk); });
    in.readAll([&](const char *data, std::size_t size) {
        map.fileSize += size;
        if (map.fileSize > updater::LargestSetupSize)
            throw SigningError(input + " is larger than launchers take a setup program");
        chunker.add(data, size);
    });
    chunker.finish();
    const std::string bytes = updater::encodeBlockMap(map);
    out.write(bytes.data(), bytes.size());
    out.commit();
    return map.chunks.size();
}

Verification verifyFile(const updater::PublicKey &key, const std::string &path)
{
    InputFile in(path);
    Discard setupProgram;
    updater::SignedSetupBody body(setupProgram);
    in.readAll([&](const char *data, std::size_t size) { body.write(data, size); });
    if (body.hasUnversionedTrailer())
        return {Verdict::Unversioned, {}};
    if (!body.hasTrailer())
        return {Verdict::Unsigned, {}};
    if (std::optional<std::string> version = body.verify(updater::TrustedKeyCheck({key})))
        return {Verdict::Good, std::move(*version)};
    return {Verdict::NotThisKey, {}};
}

} // namespace korvane::signing
