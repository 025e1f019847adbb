/*
 * Loads the built-in texts, resets the shared state onto its own temporary project folder and
 * empties the row clipboard, then resets both again on destruction.
 */
#include "support/ScopedProject.h"

#include "common/Grid.h"
#include "common/SharedState.h"
#include "lang/StringTable.h"

namespace fabricor::test {

ScopedProject::ScopedProject() {
    Load_Default_Strings();
    resetShared();
    shared().Project_Dir = m_dir.path();
    Set_Files(shared());
    rowClipboard() = {};
}

ScopedProject::~ScopedProject() {
    resetShared();
    rowClipboard() = {};
}

} // namespace fabricor::test
