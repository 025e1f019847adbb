#pragma once
// Compiles a project folder and writes its images as the update step does, then reads the two image
// files back: what a window's OK leads to on the device. A failure is a test failure and gives empty
// images.
#include "compiler/Compiler.h"

#include <filesystem>

namespace fabricor::test {

Images compileAndWriteImages(const std::filesystem::path& projectDir, const CompileOptions& options = {});

} // namespace fabricor::test
