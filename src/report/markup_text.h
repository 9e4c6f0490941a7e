// Text placed in an SVG or HTML document.
#pragma once

#include <string>
#include <string_view>

namespace palimber::report {

// The text made printable (see printableText) with & < > " ' written as
// character references, so it is safe both as element content and inside a
// quoted attribute of XML or HTML.
std::string markupText(std::string_view text);

}  // namespace palimber::report
