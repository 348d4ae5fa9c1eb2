# Runs one seed of the command walk with a fault planted in the program
# (platform/fault_plants.h) and checks that the walk reports a fault at the
# step where the planted fault first did its wrong thing: a check that lets
# a broken program pass is no check.
#   cmake -DWALK=<efad_command_walk> -DPLANT=name -DONLY=kind -DSEED=S -DSTEPS=N [-DEXPECT=text]
#         -P walk_plant.cmake
# EXPECT, when given, is a text the fault must hold (what the walk compared).
execute_process(COMMAND ${WALK} --seed ${SEED} --steps ${STEPS} --only ${ONLY} --plant ${PLANT}
                OUTPUT_VARIABLE out ERROR_VARIABLE log RESULT_VARIABLE rc)
if(NOT out MATCHES "planted: ${PLANT} step ([0-9]+)")
  message(FATAL_ERROR "seed ${SEED}: in ${STEPS} steps of ${ONLY} the planted fault ${PLANT} was never reached:\n${out}")
endif()
set(planted ${CMAKE_MATCH_1})
if(NOT out MATCHES "fault: seed ${SEED} step ([0-9]+) ([^\n]*)")
  message(FATAL_ERROR "seed ${SEED}: the planted fault ${PLANT} (step ${planted}) was not reported:\n${out}")
endif()
set(reported ${CMAKE_MATCH_1})
set(fault "${CMAKE_MATCH_2}")
if(NOT reported EQUAL planted)
  message(FATAL_ERROR "seed ${SEED}: the planted fault ${PLANT} did its wrong thing in step ${planted}, "
                      "the walk reported step ${reported}: ${fault}")
endif()
if(DEFINED EXPECT AND NOT fault MATCHES "${EXPECT}")
  message(FATAL_ERROR "seed ${SEED}: the fault of step ${reported} is not the one planted (${EXPECT}): ${fault}")
endif()
message(STATUS "seed ${SEED}: ${PLANT} planted in step ${planted}, reported there: ${fault}")
