#pragma once

#include <QString>

#include <exception>
#include <stdexcept>

namespace korvane {

// The launcher's own errors: the message is shown to the player as it is.
class Error : public std::runtime_error
{
public:
    explicit Error(const QString &message)
        : std::runtime_error(message.toStdString())
    { }
};

// What an exception says, for a box or the log; a thrown object that is not
// an exception says nothing.
inline QString exceptionText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &exception) {
        return QString::fromUtf8(exception.what());
    } catch (...) {
        return {};
    }
}

} // namespace korvane
