# Fails when one of the given object files refers to a function of the document
# save or load: the program they make must reach the saves only through the
# library's own hooks.
if(NOT OBJECTS)
  message(FATAL_ERROR "no object files given")
endif()
foreach(object IN LISTS OBJECTS)
  execute_process(COMMAND nm -C --undefined-only "${object}" OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "nm could not read ${object}")
  endif()
  if(symbols MATCHES "Quillmar::(Save|Load|Write)EnvironmentXML|Quillmar::InstallEnvironmentSaveHooks")
    message(FATAL_ERROR "${object} calls the document save or load itself: ${CMAKE_MATCH_0}")
  endif()
endforeach()
list(LENGTH OBJECTS count)
message(STATUS "${count} object files checked: none calls a save or a load")
