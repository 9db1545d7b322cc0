#pragma once

#include <QString>

#include <exception>

namespace korvane {

// Title of the program's error and notice boxes.
QString applicationTitle();

// Shows an exception in a critical box. A thrown object that is not an
// exception shows an empty text.
void showException(std::exception_ptr error);

// Shows the exception being handled; call only from a catch block.
void showCurrentException();

// Runs an engine or platform callback so that no exception crosses back into
// code that cannot carry it: an escaping one is shown, and the program goes on.
template<typename Callback> void guardCallback(Callback &&callback)
{
    try {
        callback();
    } catch (...) {
        showCurrentException();
    }
}

} // namespace korvane
