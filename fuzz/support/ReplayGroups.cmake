# The sanitizer tree's replay program: every harness (but those that ask for
# a program of their own) compiled into one program, fuzz_replay.
#
# A harness is a small file over large headers (Qt, the kernel's layers), and
# its own program cost a compile and a link each: most of the sanitizer
# tree's build time went there. Here the harnesses of one library family
# share a translation unit, a group of at most SK_FUZZ_REPLAY_BATCH. In a
# group file each harness
# - has its entry points renamed to SkReplay_<name>_TestOneInput and
#   SkReplay_<name>_Initialize, so that one program holds them all, and
# - is included inside a namespace of its own (skreplay_<name>), so that the
#   helpers of two harnesses never meet. Its #include lines are repeated at
#   the top of the group, outside any namespace: the headers are then already
#   included when the harness's own lines are reached inside the namespace.
#   A harness therefore includes headers only at its top level, outside #if.
# ReplayMany.cpp picks the harness named by the first argument.

set(SK_FUZZ_REPLAY_BATCH 8 CACHE STRING "Most harnesses per translation unit of the replay program")

# sk_replay_harness(<name> DEPS ... QT ... SOURCES ... DEFINES ... NEEDS ...):
# notes a harness for the replay program and adds its CTest entry.
function(sk_replay_harness name)
  cmake_parse_arguments(A "" "" "DEPS;QT;SOURCES;DEFINES;NEEDS" ${ARGN})
  set(file "${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp")
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*(if|include)")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*#[ \t]*if")
      message(FATAL_ERROR "fuzz/${name}.cpp: the replay program needs a harness's "
                          "#include lines at its top level, outside #if")
    endif()
  endforeach()
  # The family: the first library the harness names.
  list(GET A_DEPS 0 family)
  set_property(GLOBAL APPEND PROPERTY SK_REPLAY_FAMILIES ${family})
  set_property(GLOBAL APPEND PROPERTY SK_REPLAY_FAMILY_${family} ${name})
  set_property(GLOBAL APPEND PROPERTY SK_REPLAY_DEPS ${A_DEPS})
  set_property(GLOBAL APPEND PROPERTY SK_REPLAY_QT ${A_QT})
  set_property(GLOBAL APPEND PROPERTY SK_REPLAY_SOURCES ${A_SOURCES})
  set_property(GLOBAL APPEND PROPERTY SK_REPLAY_DEFINES ${A_DEFINES})
  set_property(GLOBAL APPEND PROPERTY SK_REPLAY_NEEDS ${A_NEEDS})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
  add_test(NAME fuzz_${name} COMMAND fuzz_replay ${name} ${CMAKE_CURRENT_SOURCE_DIR}/corpus/${name})
  set_tests_properties(fuzz_${name} PROPERTIES
    ENVIRONMENT "${SK_TEST_ENV}" TIMEOUT 900 LABELS ${SK_FUZZ_LABEL})
endfunction()

# The group file <out> of the harnesses <names>.
function(_sk_replay_group out)
  set(includes)
  set(bodies)
  foreach(name ${ARGN})
    set(file "${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp")
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include")
    list(APPEND includes ${lines})
    string(APPEND bodies
      "\n#define LLVMFuzzerTestOneInput SkReplay_${name}_TestOneInput\n"
      "#define LLVMFuzzerInitialize SkReplay_${name}_Initialize\n"
      "namespace skreplay_${name} {\n"
      "#include \"${file}\"\n"
      "}  // namespace skreplay_${name}\n"
      "#undef LLVMFuzzerTestOneInput\n"
      "#undef LLVMFuzzerInitialize\n")
  endforeach()
  list(REMOVE_DUPLICATES includes)
  list(JOIN includes "\n" includes)
  list(JOIN ARGN ", " names)
  file(CONFIGURE OUTPUT "${out}" @ONLY CONTENT
"// Made by fuzz/support/ReplayGroups.cmake: the harnesses ${names},
// for the replay program.
${includes}
${bodies}")
endfunction()

# Makes fuzz_replay of every harness noted by sk_replay_harness.
function(sk_replay_program)
  get_property(families GLOBAL PROPERTY SK_REPLAY_FAMILIES)
  list(REMOVE_DUPLICATES families)
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/replay")
  set(groups)
  set(listing)
  foreach(family ${families})
    get_property(names GLOBAL PROPERTY SK_REPLAY_FAMILY_${family})
    set(part 0)
    while(names)
      list(SUBLIST names 0 ${SK_FUZZ_REPLAY_BATCH} chunk)
      list(REMOVE_ITEM names ${chunk})
      string(MAKE_C_IDENTIFIER "${family}" key)
      set(out "${dir}/${key}_${part}.cpp")
      _sk_replay_group("${out}" ${chunk})
      list(APPEND groups "${out}")
      foreach(name ${chunk})
        string(APPEND listing "SK_REPLAY_HARNESS(${name})\n")
      endforeach()
      math(EXPR part "${part} + 1")
    endwhile()
  endforeach()
  file(CONFIGURE OUTPUT "${dir}/fuzz_replay_harnesses.inc" @ONLY CONTENT
"// Made by fuzz/support/ReplayGroups.cmake: the harnesses of fuzz_replay.
${listing}")

  get_property(deps GLOBAL PROPERTY SK_REPLAY_DEPS)
  get_property(qt GLOBAL PROPERTY SK_REPLAY_QT)
  get_property(sources GLOBAL PROPERTY SK_REPLAY_SOURCES)
  get_property(defines GLOBAL PROPERTY SK_REPLAY_DEFINES)
  get_property(needs GLOBAL PROPERTY SK_REPLAY_NEEDS)
  foreach(v deps qt sources defines needs)
    if(${v})
      list(REMOVE_DUPLICATES ${v})
    endif()
  endforeach()
  add_executable(fuzz_replay support/ReplayMain.cpp support/ReplayMany.cpp ${groups} ${sources})
  target_include_directories(fuzz_replay PRIVATE ${CMAKE_SOURCE_DIR} "${dir}")
  target_compile_definitions(fuzz_replay PRIVATE ${defines})
  target_link_libraries(fuzz_replay PRIVATE sk_rtl ${deps})
  # A harness is test code: compiled as the test programs' own sources are.
  sk_test_optimize(fuzz_replay)
  if(needs)
    add_dependencies(fuzz_replay ${needs})
  endif()
  sk_link_qt(fuzz_replay ${qt})
endfunction()
