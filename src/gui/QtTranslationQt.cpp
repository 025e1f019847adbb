/*
 * Maps a language file's name to a Qt locale code and keeps at most one of Qt's own translators
 * installed, replacing it whenever the program's language changes.
 */
#include "gui/QtTranslationQt.h"

#include "common/Text.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

#include <memory>

namespace fabricor {

std::string qtLanguageCode(std::string_view languageName) {
    struct Known {
        std::string_view name;
        const char* code;
    };
    // The shipped language files and the names a user's own file would most likely carry.
    static constexpr Known kKnown[] = {{"ITALIANO", "it"}, {"ITALIAN", "it"},  {"DEUTSCH", "de"},
                                       {"GERMAN", "de"},   {"FRANCAIS", "fr"}, {"FRENCH", "fr"},
                                       {"ESPANOL", "es"},  {"SPANISH", "es"}};
    // Matching uses the trimmed, upper-cased name, so " italiano " gives "it"; any name not in the
    // table, English included, gives an empty code.
    const std::string upper = toUpperAscii(trim(languageName));
    for (const Known& known : kKnown) {
        if (upper == known.name) {
            return known.code;
        }
    }
    return {};
}

bool followLanguageInQt(std::string_view languageName) {
    // Owned by the application object, so it ends with it.
    static QPointer<QTranslator> installed;
    // The earlier translator goes first, so a failed load below leaves Qt in its built-in English,
    // not the previous language; deleting it also clears the QPointer.
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    const std::string code = qtLanguageCode(languageName);
    if (code.empty()) {
        return true;
    }
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral("qtbase_") + QString::fromStdString(code),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        return false;
    }
    // The application object becomes the owner, so release below only gives up the unique_ptr's
    // claim.
    translator->setParent(QCoreApplication::instance());
    QCoreApplication::installTranslator(translator.get());
    installed = translator.release();
    return true;
}

} // namespace fabricor
