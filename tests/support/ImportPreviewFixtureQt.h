#pragma once
// The import tests' shared set-up: an empty project folder made active, the file chooser giving the
// file a test names, and every import preview read as a user reads it and answered by the test.
#include "support/ScriptedDialogsQt.h"
#include "support/TempDir.h"

#include <QString>

#include <gtest/gtest.h>

class QDialog;

namespace fabricor::test {

// What an import preview showed.
struct PreviewShown {
    int rows = 0;
    QString file; // empty when the preview names no file
    QString note; // empty when it has none
    QString summary;
    QString refusal;
    bool importEnabled = false;
};

// Reads an import preview through its controls' object names.
PreviewShown readPreview(const QDialog& preview);

class ImportPreviewTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // The file the next file dialog gives.
    void chooseFile(const QString& file);

    TempDir dir;
    ScopedDialogs boxes;
    bool answer = true; // Import (true) or Cancel on every preview
    int previews = 0;
    PreviewShown shown; // the last preview
};

} // namespace fabricor::test
