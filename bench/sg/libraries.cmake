# The scene benchmarks need the scene graph (with the attributes and the render device under it).
set(bench_libraries vyx_sg vyx_attrs vyx_gfx)
