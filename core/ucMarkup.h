// The label markup of the program's own texts ([B]...[/B],
// [URL=address]...[/URL], [COLOR=#rrggbb]...[/COLOR]) turned into the rich
// text a label shows. Everything that is not one of these tags is escaped,
// so text from outside (logger names, notices, file names) that passes
// through here shows as it stands and can never add markup of its own.
#pragma once
#include <string>
#include <string_view>

namespace zuv {

// "<", ">", "&" and '"' as entities; line breaks as <br>.
std::string EscapeRichText(std::string_view text);

// The markup as rich text. Addresses other than mailto:, http: and https:
// and colours other than #rgb or #rrggbb leave the tag as plain text; tags
// still open at the end are closed.
std::string MarkupToRichText(std::string_view markup);

}  // namespace zuv
