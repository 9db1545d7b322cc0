#include "signedfile.h"

#include "updater/core/signedsetup.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include <fcntl.h>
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

// A file written under a name of its own and given its real name only once
// complete; dropped unfinished, it is removed.
class OutputFile
{
public:
    explicit OutputFile(const std::string &path)
        : m_path(path)
        , m_partPath(path + ".part")
    {
        ::unlink(m_partPath.c_str());
        m_file = ::open(m_partPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (m_file < 0)
            throw SigningError("cannot create " + m_partPath + ": " + std::strerror(errno));
    }
    ~OutputFile()
    {
        if (m_file >= 0) {
            ::close(m_file);
            ::unlink(m_partPath.c_str());
        }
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
        const int file = std::exchange(m_file, -1);
        if (::close(file) != 0 || ::rename(m_partPath.c_str(), m_path.c_str()) != 0) {
            const int error = errno;
            ::unlink(m_partPath.c_str());
            throw SigningError("cannot write " + m_path + ": " + std::strerror(error));
        }
    }

private:
    std::string m_path;
    std::string m_partPath;
    int m_file = -1;
};

// Takes the signed file's setup program and forgets it: only its digest counts.
class Discard : public updater::BodySink
{
public:
    void write(const char *, std::size_t) override { }
};

} // namespace

void signFile(const PrivateKey &key, const std::string &input, const std::string &output)
{
    InputFile in(input);
    OutputFile out(output);
    updater::Sha512 digest;
    in.readAll([&](const char *data, std::size_t size) {
        digest.add(data, size);
        out.write(data, size);
    });
    const updater::SignedMessage message = updater::signedMessage(digest.finish());
    const updater::Signature signature = key.sign(message.data(), message.size());
    out.write(signature.data(), signature.size());
    out.write(updater::SignatureTag, updater::SignatureTagSize);
    out.commit();
}

Verdict verifyFile(const updater::PublicKey &key, const std::string &path)
{
    InputFile in(path);
    Discard setupProgram;
    updater::SignedSetupBody body(setupProgram);
    in.readAll([&](const char *data, std::size_t size) { body.write(data, size); });
    if (!body.hasTrailer())
        return Verdict::Unsigned;
    return body.verify(updater::TrustedKeyCheck({key})) ? Verdict::Good : Verdict::NotThisKey;
}

} // namespace korvane::signing
