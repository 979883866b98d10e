# Libraries the scientific core links besides the standard ones.

# spglib: the table of the 530 space-group settings and the identification of a
# group from its operations (Debian package libsymspg-dev).
find_path(SPGLIB_INCLUDE_DIR spglib.h)
find_library(SPGLIB_LIBRARY symspg)
if(NOT SPGLIB_INCLUDE_DIR OR NOT SPGLIB_LIBRARY)
  message(FATAL_ERROR
    "spglib (header spglib.h, library symspg) was not found: "
    "install the Debian package libsymspg-dev (tools/install_dependencies.sh does).")
endif()
message(STATUS "spglib: ${SPGLIB_LIBRARY}")
target_include_directories(quillmar SYSTEM PUBLIC ${SPGLIB_INCLUDE_DIR})
target_link_libraries(quillmar PUBLIC ${SPGLIB_LIBRARY} m)
