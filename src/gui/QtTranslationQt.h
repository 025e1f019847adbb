#pragma once
// Qt's own texts (the Yes / No / Cancel of every question, the standard dialogs) follow the
// program's language: Qt's translation for the chosen language file is loaded from Qt's
// translations folder (Debian: qt6-translations-l10n) when one exists; English needs none.
#include <string>
#include <string_view>

namespace fabricor {

// The Qt locale code of a language file's name ("Italiano" -> "it"), empty when Qt's own English
// is right or the language is not known.
std::string qtLanguageCode(std::string_view languageName);

// Installs Qt's translation for `languageName` in the application, replacing the one installed
// before (or removing it for English). Returns false when the language wants one and none loads.
bool followLanguageInQt(std::string_view languageName);

} // namespace fabricor
