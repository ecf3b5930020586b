# 32-bit Windows (preset windows-x86), as the system Tavrin follows was built.
set(TAVRIN_WINDOWS_TRIPLE i686-w64-mingw32)
set(TAVRIN_WINDOWS_PROCESSOR x86)
include(${CMAKE_CURRENT_LIST_DIR}/windows-toolchain.cmake)
