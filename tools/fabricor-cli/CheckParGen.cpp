// `check`: the communication parameters document, with the same checks as its window's OK.
#include "CliVerbs.h"

#include "pargen/ParGenCheck.h"
#include "pargen/ParGenRecord.h"

namespace fabricor::cli {

namespace {
const CheckRegistration kParGenCheck{10, DocumentCheck{std::string(kParGenFileName), checkParGenDocument}};
} // namespace

} // namespace fabricor::cli
