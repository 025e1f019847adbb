#pragma once
// The user's regional settings, read through Qt. The header itself needs no Qt.

class QLocale;

namespace fabricor {

// The decimal separator of the system locale: '.' or ','; anything else (or none) gives ','.
char Get_Decimal_Separator();

// The same rule for a given locale (only the first character of its decimal point counts).
char decimalSeparatorOf(const QLocale& locale);

} // namespace fabricor
