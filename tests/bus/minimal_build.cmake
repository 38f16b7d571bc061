# A processor loop's author builds Brisel with a compiler and CMake alone: the README's build line
# with every optional package hidden from CMake, then the README's C loop (here c_linkage.c)
# compiled and linked by hand against the two libraries, and run.
#   cmake -DSOURCE=<source dir> -DBINARY=<scratch dir> -DC=<C compiler> -DCXX=<C++ compiler>
#         -DGENERATOR=<generator> -P minimal_build.cmake
function(run)
  execute_process(COMMAND ${ARGV} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    list(JOIN ARGV " " command)
    message(FATAL_ERROR "failed (${rc}): ${command}")
  endif()
endfunction()

file(REMOVE_RECURSE ${BINARY})
run(${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -G ${GENERATOR} -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_C_COMPILER=${C} -DCMAKE_CXX_COMPILER=${CXX}
    -DCMAKE_DISABLE_FIND_PACKAGE_SDL2=ON -DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
    -DCMAKE_DISABLE_FIND_PACKAGE_Python3=ON)
run(${CMAKE_COMMAND} --build ${BINARY} --parallel 2 --target brisel machine)
run(${C} -std=c99 -pedantic-errors -Wall -Wextra -Werror -I${SOURCE} ${SOURCE}/tests/bus/c_linkage.c
    ${BINARY}/bus/libbrisel.a ${BINARY}/machine/libmachine.a -o ${BINARY}/loop)
run(${BINARY}/loop)
