# Every folder of src/ is one static library made of the sources it holds,
# on a floor of the layers below. A library links only libraries of lower
# floors, and its include path holds only its own folder's headers (staged
# under the build tree, included as "folder/file.h"), so that it sees the
# headers of the layers it links and no others: an include from a higher
# layer fails to build.
set(TAVRIN_LAYER_FLOORS
    text 1
    os 2 data 2 host 2 json 2 httpclient 2
    http_server 3 control 3
    ssdp 4
    httpserv 5
    app 6
    cli 7 window 7 win32_window 7)

function(tavrin_layer_floor folder out)
  list(FIND TAVRIN_LAYER_FLOORS ${folder} at)
  if(at EQUAL -1)
    message(FATAL_ERROR "src/${folder} has no floor in TAVRIN_LAYER_FLOORS (cmake/TavrinLibrary.cmake)")
  endif()
  math(EXPR at "${at} + 1")
  list(GET TAVRIN_LAYER_FLOORS ${at} floor)
  set(${out} ${floor} PARENT_SCOPE)
endfunction()

# Makes the library of the current folder a layer: checks that it links only
# lower floors, stages its headers and links it.
function(tavrin_layer name)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  tavrin_layer_floor(${folder} floor)
  foreach(link ${ARGN})
    if(link MATCHES "^tavrin_")
      if(TARGET ${link})
        get_target_property(link_folder ${link} TAVRIN_FOLDER)
      else()
        set(link_folder NOTFOUND)
      endif()
      if(link_folder)
        tavrin_layer_floor(${link_folder} link_floor)
      endif()
      if(link_folder AND link_floor LESS floor)
      elseif(NOT link STREQUAL "tavrin_duktape")
        message(FATAL_ERROR "${name} (src/${folder}) links ${link}, which is no layer below it")
      endif()
    endif()
  endforeach()

  set(stage ${CMAKE_BINARY_DIR}/layers/${name})
  file(REMOVE_RECURSE ${stage})
  file(MAKE_DIRECTORY ${stage}/${folder})
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(header ${headers})
    get_filename_component(file ${header} NAME)
    file(CREATE_LINK ${header} ${stage}/${folder}/${file} SYMBOLIC)
  endforeach()
  target_include_directories(${name} PUBLIC ${stage})
  target_link_libraries(${name} PUBLIC ${ARGN})
  set_target_properties(${name} PROPERTIES TAVRIN_FOLDER ${folder})
  set_property(GLOBAL APPEND PROPERTY TAVRIN_LAYERS ${name})
endfunction()

# Sources named *_posix.cpp build only for Linux, *_win32.cpp only for
# Windows: the two sides of one header.
function(tavrin_platform_sources out)
  if(WIN32)
    list(FILTER ${out} EXCLUDE REGEX "_posix(_test)?\\.cpp$")
  else()
    list(FILTER ${out} EXCLUDE REGEX "_win32(_test)?\\.cpp$")
  endif()
  set(${out} ${${out}} PARENT_SCOPE)
endfunction()

function(tavrin_library name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  tavrin_platform_sources(sources)
  add_library(${name} STATIC ${sources})
  tavrin_layer(${name} ${ARGN})
endfunction()

# A test that the layers hold: no file of src/ includes a header of a folder
# whose library its own does not link, and no library's include path finds
# a header of a layer it does not link.
function(tavrin_add_layer_test)
  get_property(layers GLOBAL PROPERTY TAVRIN_LAYERS)
  set(table "")
  foreach(name ${layers})
    get_target_property(folder ${name} TAVRIN_FOLDER)
    get_target_property(links ${name} LINK_LIBRARIES)
    set(linked "")
    foreach(link ${links})
      if(link IN_LIST layers)
        list(APPEND linked ${link})
      endif()
    endforeach()
    string(APPEND table "list(APPEND layers ${name})\n"
           "set(folder_${name} \"${folder}\")\n"
           "set(links_${name} \"${linked}\")\n"
           "set(includes_${name} \"$<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>\")\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/layers/table.cmake CONTENT "${table}")
  add_test(NAME layers
           COMMAND ${CMAKE_COMMAND} -DTABLE=${CMAKE_BINARY_DIR}/layers/table.cmake -DSOURCE=${PROJECT_SOURCE_DIR}/src
                   -DCOMPILER=${CMAKE_CXX_COMPILER} -DWORK=${CMAKE_BINARY_DIR}/layers/probe
                   -P ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake)
  set_tests_properties(layers PROPERTIES LABELS unit TIMEOUT 120)
endfunction()
