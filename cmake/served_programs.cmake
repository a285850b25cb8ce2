# The programs the server runs: the launcher, ISKARN01 and ISKARN30 built a second time on
# console_served (no terminal, no SDL, no X11), into bin/served/ so that each hand-over finds its
# siblings beside it. `served-programs` builds them all; the server installs them (server/).
add_custom_target(served-programs)

# iskarn_served_program(name source...): the served build of the program `name`.
function(iskarn_served_program name)
  add_executable(served_${name} ${ARGN})
  target_include_directories(served_${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(served_${name} PRIVATE console_served)
  set_target_properties(served_${name} PROPERTIES OUTPUT_NAME ${name}
                        RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin/served)
  iskarn_target_options(served_${name})
  add_dependencies(served-programs served_${name})
endfunction()
