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

# OpenGL and GLU: the atoms and molecules draw themselves into the 3-D view's
# display list (Debian packages libgl-dev and libglu1-mesa-dev).
find_package(OpenGL REQUIRED COMPONENTS OpenGL)
if(NOT TARGET OpenGL::GLU)
  message(FATAL_ERROR "GLU was not found: install the Debian package libglu1-mesa-dev.")
endif()
target_link_libraries(quillmar PUBLIC OpenGL::GLU OpenGL::GL)
