# tablecodes_headers(TARGET [PUBLIC header...] [PRIVATE header...])
#
# Decides which of a component's headers other targets may include. Headers
# are named relative to the calling CMakeLists.txt and included by their path
# from the source root ("tablecore/errors.h"), but the source root is in no
# include path: at configure time each header named here is linked into a
# folder of the build tree that holds only headers of its kind, and only those
# folders are given to the compiler:
#
#   PUBLIC   every target that links TARGET may include them;
#   PRIVATE  TARGET's own sources may include them, and so may the targets that
#            link TARGET_internals (the component's tests, say), which this
#            makes; nothing else can.
#
# A header named in neither list is in no include path at all, so including
# it fails to compile, even in its own component, until it is named here.
#
# A public header may include a private one (tablecore's reader and writer hold
# the platform layer's file handles): each private header is linked once more
# below the folder of the public headers, where the compiler finds it for an
# include written in a public header (a quoted include is looked for first in
# the folder of the file that holds it) and for no source of another component.
# Such a private header may include only public and standard headers.
function(tablecodes_headers target)
  cmake_parse_arguments(ARG "" "" "PUBLIC;PRIVATE" ${ARGN})
  file(RELATIVE_PATH prefix ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  # Made anew at each configure: a header taken off a list goes from the path.
  file(REMOVE_RECURSE ${root})

  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    set(scope INTERFACE)
  else()
    set(scope PUBLIC)
  endif()

  set(public_folders)
  foreach(header IN LISTS ARG_PUBLIC)
    set(staged ${root}/public/${prefix}/${header})
    _tablecodes_stage_header(${header} ${staged})
    get_filename_component(folder ${staged} DIRECTORY)
    list(APPEND public_folders ${folder})
  endforeach()
  target_include_directories(${target} ${scope} ${root}/public)

  if(ARG_PRIVATE)
    if(scope STREQUAL "INTERFACE")
      message(FATAL_ERROR "${target} has no sources of its own to include private headers")
    endif()
    list(REMOVE_DUPLICATES public_folders)
    foreach(header IN LISTS ARG_PRIVATE)
      _tablecodes_stage_header(${header} ${root}/private/${prefix}/${header})
      foreach(folder IN LISTS public_folders)
        _tablecodes_stage_header(${header} ${folder}/${prefix}/${header})
      endforeach()
    endforeach()
    target_include_directories(${target} PRIVATE ${root}/private)
    add_library(${target}_internals INTERFACE)
    target_include_directories(${target}_internals INTERFACE ${root}/private)
    target_link_libraries(${target}_internals INTERFACE ${target})
  endif()
endfunction()

# Links the header (relative to the current source folder) at `staged`. A
# symbolic link, never a copy: compiler messages and editors stay on the
# source, and an edited header needs no new configure.
function(_tablecodes_stage_header header staged)
  set(source ${CMAKE_CURRENT_SOURCE_DIR}/${header})
  if(NOT EXISTS ${source})
    message(FATAL_ERROR "No header ${source}")
  endif()
  get_filename_component(folder ${staged} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  file(CREATE_LINK ${source} ${staged} SYMBOLIC)
endfunction()
