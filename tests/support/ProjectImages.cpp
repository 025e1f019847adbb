/*
 * Compiles the folder, has Write_Images put the images into it, then reads the two bank files back
 * from its bin folder as bytes. A failed compile or write is reported through EXPECT, and a failed
 * compile gives empty images.
 */
#include "support/ProjectImages.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace fabricor::test {

Images compileAndWriteImages(const std::filesystem::path& projectDir, const CompileOptions& options) {
    auto compiled = compileProjectFolder(projectDir, options);
    EXPECT_TRUE(compiled.ok()) << (compiled.ok() ? "" : compiled.error());
    if (!compiled.ok()) {
        return {};
    }
    EXPECT_TRUE(Write_Images(projectDir, compiled.value()));
    const auto read = [&](std::string_view name) {
        const std::string bytes = readFile(projectDir / std::string(layout::kBinFolder) / std::string(name));
        return Bytes(bytes.begin(), bytes.end());
    };
    return {read(layout::kBank1File), read(layout::kBank2File)};
}

} // namespace fabricor::test
