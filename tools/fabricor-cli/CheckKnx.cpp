// The `check` verb's part for "KNX_SetAccess.xml": the same reading and validation as the KNX
// window's OK, with the same message texts.
#include "CliVerbs.h"

#include "knx/KnxDocument.h"
#include "knx/KnxValidation.h"

namespace fabricor::cli {

namespace {
const CheckRegistration kCheckKnx{
    30, DocumentCheck{kKnxDocumentName,
                      [](const std::filesystem::path& projectDir) { return checkKnxDocument(projectDir); }}};
} // namespace

} // namespace fabricor::cli
