#pragma once

#include <QString>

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

} // namespace korvane
