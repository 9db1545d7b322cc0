#include "pagestyle.h"

namespace korvane::launcher {

QString pageStyleScript()
{
    return QStringLiteral(R"JS(
(function () {
  if (window.__korvaneStyleBody) return;
  var size = null;
  function style() {
    if (!size || !(document instanceof HTMLDocument)) return;
    var body = document.body;
    if (!body || !body.style) return;
    body.style.width = size[0] + 'px';
    body.style.height = size[1] + 'px';
    body.style.overflow = 'hidden';
    body.style.border = 'none';
    if (body instanceof HTMLBodyElement) body.setAttribute('scroll', 'no');
  }
  window.__korvaneStyleBody = function (width, height) {
    size = [width, height];
    style();
  };
  // A frame's load event travels no further than the document, so it is
  // caught there on its way down.
  document.addEventListener('load', function (event) {
    var target = event.target;
    if (target && (target.tagName === 'IFRAME' || target.tagName === 'FRAME')) style();
  }, true);
})();
)JS");
}

QString styleBodyCall(QSize pane)
{
    return QStringLiteral("window.__korvaneStyleBody && window.__korvaneStyleBody(%1, %2);")
        .arg(pane.width())
        .arg(pane.height());
}

} // namespace korvane::launcher
