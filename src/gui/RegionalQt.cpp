/*
 * Reduces the system locale's decimal point to '.' or ',', so callers only ever handle those two
 * separators.
 */
#include "gui/RegionalQt.h"

#include <QLocale>
#include <QString>

namespace fabricor {

char decimalSeparatorOf(const QLocale& locale) {
    const QString point = locale.decimalPoint();
    if (point.isEmpty()) {
        return ',';
    }
    const QChar first = point.front();
    if (first == QLatin1Char('.')) {
        return '.';
    }
    return ',';
}

char Get_Decimal_Separator() {
    return decimalSeparatorOf(QLocale::system());
}

} // namespace fabricor
