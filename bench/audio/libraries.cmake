# The audio kit lives in the platform library.
set(bench_libraries vyx_platform)
