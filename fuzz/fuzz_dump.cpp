// The image reader behind "fabricor-cli dump": the first 2048 bytes are image 1, the rest image 2.
#include "FuzzInput.h"
#include "compiler/ImageDump.h"
#include "compiler/Layout.h"

#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fabricor;
    const std::span<const std::uint8_t> all(data, size);
    const std::size_t split = std::min(size, layout::kBlockSize);
    const auto fields = dumpImages(all.first(split), all.subspan(split), size > split);
    if (fields) {
        (void)dumpAsText(*fields);
        (void)dumpAsJson(*fields);
    }
    (void)forwarderTextOf(all.subspan(split));
    return 0;
}
