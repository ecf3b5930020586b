# Installation in the usual places and the Debian package built from it. A
# build without the window installs and packages tavrin-cli alone.
include(GNUInstallDirs)

install(TARGETS tavrin-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The manual page names the version set in project().
configure_file(${CMAKE_CURRENT_LIST_DIR}/tavrin-cli.1.in ${PROJECT_BINARY_DIR}/generated/tavrin-cli.1 @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/generated/tavrin-cli.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(TAVRIN_WINDOW)
  install(TARGETS tavrin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/tavrin.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/tavrin.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

set(CPACK_PACKAGE_NAME tavrin)
set(CPACK_PACKAGE_VENDOR "Tavrin")
set(CPACK_PACKAGE_CONTACT "Tavrin maintainers <tavrin@tavrin.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Push media to DLNA renderers and record what phone apps cast")
# The extended description as plain lines; CPack indents each by one space
# and writes the empty one as " .".
set(CPACK_PACKAGE_DESCRIPTION [[
Finds the DLNA/UPnP media renderers on the network, pushes URLs and local
files to them, and announces a renderer that records the URLs phone apps
cast to it.
]])
if(TAVRIN_WINDOW)
  string(APPEND CPACK_PACKAGE_DESCRIPTION "\nA window (tavrin) and a command-line front end (tavrin-cli) over one core.")
else()
  string(APPEND CPACK_PACKAGE_DESCRIPTION "\nThe command-line front end (tavrin-cli) alone, without the window.")
endif()
set(CPACK_PACKAGE_INSTALL_DIRECTORY tavrin)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
# The runtime packages come from the libraries the programs link and are
# added to the ones named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libcurl is opened at run time, not linked, so dpkg-shlibdeps cannot see it:
# the package that holds the library built against is named here, at least
# at the version built against.
get_target_property(curl_library CURL::libcurl LOCATION)
get_filename_component(curl_library ${curl_library} REALPATH)
execute_process(COMMAND dpkg-query -S ${curl_library} OUTPUT_VARIABLE curl_owner ERROR_QUIET)
string(REGEX MATCH "^[^:]+" curl_package "${curl_owner}")
if(NOT curl_package)
  set(curl_package libcurl4)
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${curl_package} (>= ${CURL_VERSION_STRING})")
if(TAVRIN_WINDOW)
  # The window's captions are Chinese: without a CJK font they show as empty
  # boxes. Qt finds its platform plugins at start; Debian ships some of them
  # apart from the Qt libraries.
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", fonts-wqy-zenhei | fonts-wqy-microhei | fonts-noto-cjk")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-qpa-plugins")
endif()
include(CPack)

if(BUILD_TESTING)
  # Builds the package from the tree as it is built and unpacks it into a
  # scratch root: the files land where they belong and the control fields
  # are filled and well-formed.
  add_test(NAME deb_package_test
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/deb_package_test.sh ${CMAKE_BINARY_DIR} ${CMAKE_CPACK_COMMAND}
                   ${TAVRIN_WINDOW})
  set_tests_properties(deb_package_test PROPERTIES LABELS deb TIMEOUT 120 RESOURCE_LOCK tavrin_cpack)
  if(TAVRIN_WINDOW)
    # Installs the package with apt-get into a fresh Debian minbase root and
    # starts both programs there. Skipped when Debian's archive cannot be
    # reached; the first run makes the root, later runs reuse it.
    add_test(NAME deb_install_test
             COMMAND ${CMAKE_CURRENT_LIST_DIR}/deb_install_test.sh ${CMAKE_BINARY_DIR} ${CMAKE_CPACK_COMMAND})
    set_tests_properties(deb_install_test PROPERTIES LABELS deb TIMEOUT 1500 SKIP_RETURN_CODE 77
                         RESOURCE_LOCK tavrin_cpack)
  endif()
endif()
