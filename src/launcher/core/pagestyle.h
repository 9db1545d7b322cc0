#pragma once

#include <QSize>
#include <QString>

namespace korvane::launcher {

// Installed in the launcher page's top-level document: restyles the body each
// time one of the page's frames finishes loading, since the engine reports
// only the top-level page's completion.
QString pageStyleScript();

// Forces the top-level document's body to the pane's size with no scroll
// bars and no border; does nothing for a document that is not HTML or has no
// body.
QString styleBodyCall(QSize pane);

} // namespace korvane::launcher
