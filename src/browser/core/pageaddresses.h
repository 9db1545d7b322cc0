#pragma once

#include <QUrl>

namespace korvane {

// Whether a page may go to the address at all: web addresses and the
// engine's own documents (about:, data:, blob:). Anything else (a desktop
// handler's scheme, smb:, file:, the engine's internal pages) is refused,
// whatever the page is.
bool pageMayReach(const QUrl &url);

// Whether an address a page asks to open in a new window may go to the
// player's own browser: web addresses only.
bool opensOutside(const QUrl &url);

// Whether the engine commits a document at this address without asking the
// page first: its built-in documents (about:blank, about:srcdoc) need no
// request, so no navigation request is ever raised for them.
bool committedWithoutAsking(const QUrl &url);

} // namespace korvane
