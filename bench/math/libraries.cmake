# The reference libraries are used by this benchmark only.
find_package(Eigen3 REQUIRED NO_MODULE)
find_package(glm REQUIRED)
set(bench_libraries vyx_math Eigen3::Eigen glm::glm)
