#pragma once
// The serial ports of the machine, as the update window lists them. The header itself needs no Qt.
#include <string>
#include <vector>

namespace fabricor {

// Port numbers as decimal texts ("1", "2", ...), in increasing order; empty when there is none.
// Ports named "COM<n>" (n from 1 to 256, any letter case) give their own number n. On systems whose
// ports have other names (ttyS0, ttyUSB0, ...), the ports are sorted by name and numbered 1, 2, ...
// in that order, so the number is a position in the list of present ports.
std::vector<std::string> List_COM_Ports();

// The numbering rule above applied to a list of port names.
std::vector<std::string> comPortNumbers(std::vector<std::string> portNames);

} // namespace fabricor
