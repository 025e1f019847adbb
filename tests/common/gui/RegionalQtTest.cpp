// Qt-side services of the shared helpers: the decimal separator and the serial-port numbering.
#include "gui/RegionalQt.h"
#include "gui/ComPortsQt.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace fabricor {
namespace {

TEST(RegionalQt, DecimalSeparatorOfALocale) {
    struct Case {
        QLocale locale;
        char separator;
    };
    const Case cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), '.'},
        {QLocale(QLocale::Italian, QLocale::Italy), ','},
        {QLocale(QLocale::German, QLocale::Germany), ','},
        {QLocale::c(), '.'},
        // A decimal point that is neither "." nor "," gives ",".
        {QLocale(QLocale::Arabic, QLocale::Egypt), ','},
        {QLocale(QLocale::Persian, QLocale::Iran), ','},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decimalSeparatorOf(c.locale), c.separator) << c.locale.name().toStdString();
    }
    const char system = Get_Decimal_Separator();
    EXPECT_TRUE(system == '.' || system == ',');
}

TEST(ComPortsQt, Numbering) {
    using List = std::vector<std::string>;
    EXPECT_EQ(comPortNumbers({}), List{});
    EXPECT_EQ(comPortNumbers({"COM10", "COM3", "com1", "COM3"}), (List{"1", "3", "10"}));
    EXPECT_EQ(comPortNumbers({"COM256", "COM1"}), (List{"1", "256"}));
    // Other names are numbered by their position among the sorted names.
    EXPECT_EQ(comPortNumbers({"ttyUSB0", "ttyS0", "ttyACM0"}), (List{"1", "2", "3"}));
    EXPECT_EQ(comPortNumbers({"COM0", "COM1"}), (List{"1", "2"}));
    EXPECT_EQ(comPortNumbers({"COM257"}), (List{"1"}));

    const List present = List_COM_Ports();
    for (std::size_t i = 1; i < present.size(); ++i) {
        EXPECT_LT(std::stoll(present[i - 1]), std::stoll(present[i]));
    }
}

} // namespace
} // namespace fabricor
