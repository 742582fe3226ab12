# The scene benchmarks need the scene graph (with the attributes and the render device under it).
set(bench_libraries vyx_sg vyx_attrs vyx_gfx)
# The traversal's rival, OpenSceneGraph's cull traversal, is linked into this benchmark only and
# is optional: without it the rival benchmark reports that it was skipped.
if(NOT TARGET vyx_bench_osg)
  find_package(OpenSceneGraph QUIET COMPONENTS osgUtil)
  add_library(vyx_bench_osg INTERFACE)
  if(OPENSCENEGRAPH_FOUND)
    target_include_directories(vyx_bench_osg SYSTEM INTERFACE ${OPENSCENEGRAPH_INCLUDE_DIRS})
    target_link_libraries(vyx_bench_osg INTERFACE ${OPENSCENEGRAPH_LIBRARIES})
    target_compile_definitions(vyx_bench_osg INTERFACE VYX_BENCH_HAVE_OSG=1)
  else()
    message(STATUS "OpenSceneGraph not found: bench_sg skips its cull-traversal rival")
  endif()
endif()
list(APPEND bench_libraries vyx_bench_osg)
