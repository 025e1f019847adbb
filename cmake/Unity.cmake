# Unity builds (FABRICOR_UNITY, on in the test scripts and CI): each target's sources are compiled in
# batches of eight, one compiler run a batch. The command-line tool's verbs each instantiate CLI11's
# templates, and every test file GoogleTest's and Qt's: compiled one by one, the same code is generated
# again and again (a 70-line verb took 15 s of CPU, the fifteen verbs of fabricor-cli together 37 s).
# A file that cannot share a batch (an unnamed-namespace helper whose name another file of the same
# target also uses) is listed below and compiled on its own. A new clash shows as a redefinition or an
# ambiguity in a unity build only: rename the helper, or list the file here. A file that needs options
# of its own (TwinNotes.cpp, see src/CMakeLists.txt) is listed too, so they stay its own.

# Relative to the repository's root.
set(FABRICOR_UNITY_ALONE
    src/compiler/KnxRuleTable.cpp
    src/compiler/LoRaWANTables.cpp
    src/interop/DeviceCsv.cpp
    src/interop/GroupAddresses.cpp
    src/lorawan/LoRaWANDocument.cpp
    src/twin/TwinNotes.cpp
    src/app/ui/MainWindow.cpp
    src/app/ui/NewProjectDialog.cpp
    src/app/ui/OpenProjectDialog.cpp
    src/app/ui/OptionsDialog.cpp
    src/gui/FindBar.cpp
    src/interop/ui/ImportPreview.cpp
    src/knx/ui/KnxRulesWindow.cpp
    src/lorawan/ui/LoRaWANDevicesWindow.cpp
    src/pargen/ui/CommunicationWindow.cpp
    src/twin/ui/GatewayTwinWindow.cpp
    src/update/ui/UpdateWindow.cpp
    tests/app/gui/ItalianoTest.cpp
    tests/app/gui/ShellTest.cpp
    tests/common/GridTableTest.cpp
    tests/common/WindowsCommandLineTest.cpp
    tests/compiler/RepeatedAttributeTest.cpp
    tests/compiler/WriterToCompilerTest.cpp
    tests/gui/gui/TypedValuesTest.cpp
    tests/interop/GroupAddressTest.cpp
    tests/lang/LanguageFileTest.cpp
    tests/twin/TwinTest.cpp)

# Makes `target` a unity build when FABRICOR_UNITY is on, leaving the listed files out of the batches.
# Call it in the folder that creates the target: source properties belong to a folder.
function(fabricor_unity target)
  if(NOT FABRICOR_UNITY)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  get_target_property(sources ${target} SOURCES)
  foreach(source IN LISTS sources)
    get_filename_component(absolute "${source}" ABSOLUTE)
    file(RELATIVE_PATH relative "${FABRICOR_ROOT}" "${absolute}")
    if(relative IN_LIST FABRICOR_UNITY_ALONE)
      set_source_files_properties("${source}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # A test fixture in an unnamed namespace is, inside a batch, a type of an included file; g++ then
    # warns that the tests deriving from it use it (-Wsubobject-linkage), which is harmless here.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()
