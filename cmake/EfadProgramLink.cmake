# How a program that starts often is linked: what the dynamic loader does
# for it before main() runs.
#
#   efad_program_link(<target>)
#
# Every symbol a library of the process needs is looked up in the program
# and then in the libraries in the order the program names them (and their
# own libraries after them). Nearly all lookups, those of Qt's libraries
# above all, end in Qt or in the C++ and C runtimes, so those are named
# first; the libraries only the program's own code calls (PDF compression
# and font subsetting, printing, fontconfig and HarfBuzz directly) follow,
# where the lookups of the other libraries no longer pass them by. Which
# libraries are loaded does not change, only their order.
#
# The program's relative relocations are packed (DT_RELR) where the linker
# can: fewer bytes read, fewer entries for the loader to walk.
include(CheckLinkerFlag)
# A linker that does not know a -z keyword only warns (lld): the check
# takes warnings for failures.
check_linker_flag(CXX "LINKER:--fatal-warnings,-z,pack-relative-relocs" EFAD_LINKER_PACKS_RELATIVE_RELOCS)
check_linker_flag(CXX "LINKER:--push-state,--no-as-needed,--pop-state" EFAD_LINKER_PUSHES_STATE)

function(efad_program_link target)
  if(EFAD_LINKER_PUSHES_STATE)
    set(first $<TARGET_LINKER_FILE:Qt6::Widgets> $<TARGET_LINKER_FILE:Qt6::Gui> $<TARGET_LINKER_FILE:Qt6::Core>)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      list(APPEND first -lstdc++)
    endif()
    # Link options come before the program's objects on the command line;
    # a library named there is kept (not dropped as not yet needed, which
    # would leave it where the libraries name it), so these come first in
    # the program too.
    target_link_options(${target} PRIVATE "LINKER:--push-state,--no-as-needed" ${first} "LINKER:--pop-state")
  endif()
  if(EFAD_LINKER_PACKS_RELATIVE_RELOCS)
    target_link_options(${target} PRIVATE "LINKER:-z,pack-relative-relocs")
  endif()
endfunction()
