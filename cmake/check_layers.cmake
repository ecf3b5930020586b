# The "layers" test (see cmake/TavrinLibrary.cmake). Run as
#   cmake -DTABLE=<build>/layers/table.cmake -DSOURCE=<src> -DCOMPILER=<c++> -DWORK=<dir> -P check_layers.cmake
# Fails when a file of a library's folder includes a header of a folder whose
# library it does not link (a header that only higher layers include would
# otherwise slip through the build), or when a library's include path finds
# a header of a layer it does not link.
cmake_minimum_required(VERSION 3.20)
include(${TABLE})

# The folders a library may include from: its own and those of every library
# it links, directly or through another.
function(allowed_folders name out)
  set(result ${folder_${name}})
  foreach(link ${links_${name}})
    allowed_folders(${link} more)
    list(APPEND result ${more})
  endforeach()
  list(REMOVE_DUPLICATES result)
  set(${out} ${result} PARENT_SCOPE)
endfunction()

set(folders "")
foreach(name ${layers})
  list(APPEND folders ${folder_${name}})
endforeach()

set(failures 0)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
foreach(name ${layers})
  allowed_folders(${name} allowed)
  set(folder ${folder_${name}})

  file(GLOB files ${SOURCE}/${folder}/*.h ${SOURCE}/${folder}/*.cpp)
  foreach(file ${files})
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${includes})
      string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" header "${line}")
      get_filename_component(included ${header} DIRECTORY)
      if(included IN_LIST folders AND NOT included IN_LIST allowed)
        file(RELATIVE_PATH shown ${SOURCE} ${file})
        message("src/${shown} includes ${header}, but ${name} does not link the library of src/${included}")
        math(EXPR failures "${failures} + 1")
      endif()
    endforeach()
  endforeach()

  set(flags "")
  foreach(dir ${includes_${name}})
    list(APPEND flags "-I${dir}")
  endforeach()
  foreach(other ${folders})
    if(other IN_LIST allowed)
      continue()
    endif()
    file(GLOB headers RELATIVE ${SOURCE} ${SOURCE}/${other}/*.h)
    list(GET headers 0 header)
    string(REPLACE "/" "_" probe_name "${name}_${other}")
    set(probe ${WORK}/${probe_name}.cpp)
    file(WRITE ${probe} "#include \"${header}\"\n")
    execute_process(COMMAND ${COMPILER} -std=c++17 -E -o ${probe}.i ${flags} ${probe}
                    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(status EQUAL 0)
      message("${name} finds ${header} on its include path, but does not link the library of src/${other}")
      math(EXPR failures "${failures} + 1")
    else()
      # The header itself must be the one not found (GCC's and clang's words),
      # not one that it includes.
      string(FIND "${output}" "${header}: No such file" gcc_missing)
      string(FIND "${output}" "'${header}' file not found" clang_missing)
      if(gcc_missing EQUAL -1 AND clang_missing EQUAL -1)
        message("${name} finds ${header} on its include path, but does not link the library of src/${other}:\n"
                "${output}")
        math(EXPR failures "${failures} + 1")
      endif()
    endif()
  endforeach()
endforeach()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} include(s) across the layers")
endif()
