# 64-bit Windows (presets windows-x64 and windows-test).
set(TAVRIN_WINDOWS_TRIPLE x86_64-w64-mingw32)
set(TAVRIN_WINDOWS_PROCESSOR AMD64)
include(${CMAKE_CURRENT_LIST_DIR}/windows-toolchain.cmake)
