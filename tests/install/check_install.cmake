# cmake -P script: installs the tree into a scratch prefix, then builds a host
# against it twice, through find_package and through pkg-config. Each build
# compiles every installed header on its own with -Wall -Wextra -Werror and
# links the consumer, which calls every exported function; the consumer runs,
# and check_exports.sh confirms that nothing exported is left uncalled.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

function(run)
  execute_process(COMMAND ${ARGV} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGV}\n${out}\n${err}")
  endif()
  set(last_output "${out}" PARENT_SCOPE)
endfunction()

function(expect_ok program)
  run(${program} ${PROFILE})
  if(NOT last_output MATCHES "consumer: ok")
    message(FATAL_ERROR "unexpected output of ${program}: ${last_output}")
  endif()
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
file(GLOB libdirs LIST_DIRECTORIES true ${prefix}/lib ${prefix}/lib/*-linux-gnu)
set(libdir)
foreach(dir IN LISTS libdirs)
  if(EXISTS ${dir}/libvyrcolor.so)
    set(libdir ${dir})
  endif()
endforeach()
if(NOT libdir)
  message(FATAL_ERROR "libvyrcolor.so not installed under ${prefix}")
endif()
# The tool's man page, where man finds it.
if(NOT EXISTS ${prefix}/share/man/man1/vyrcolor-cli.1)
  message(FATAL_ERROR "share/man/man1/vyrcolor-cli.1 not installed under ${prefix}")
endif()
set(include_dir ${prefix}/include/vyrcolor)
file(GLOB_RECURSE headers RELATIVE ${include_dir} ${include_dir}/*.h)

# A sanitized library needs its runtime in the program that loads it.
set(sanitize)
if(SANITIZE)
  set(sanitize -fsanitize=${SANITIZE})
endif()

# find_package
run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${COMPILER} "-DCMAKE_CXX_FLAGS=${sanitize}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
expect_ok(${WORK_DIR}/build/consumer)

# pkg-config: the same headers, one translation unit each, and the consumer.
find_program(PKG_CONFIG pkg-config REQUIRED)
set(ENV{PKG_CONFIG_PATH} ${libdir}/pkgconfig)
run(${PKG_CONFIG} --cflags vyrcolor)
string(STRIP "${last_output}" cflags)
separate_arguments(cflags UNIX_COMMAND "${cflags}")
run(${PKG_CONFIG} --libs vyrcolor)
string(STRIP "${last_output}" libs)
separate_arguments(libs UNIX_COMMAND "${libs}")
set(warnings -Wall -Wextra -Werror ${sanitize})
file(MAKE_DIRECTORY ${WORK_DIR}/pc-headers)
foreach(header IN LISTS headers)
  string(MAKE_C_IDENTIFIER ${header} unit)
  file(WRITE ${WORK_DIR}/pc-headers/${unit}.cpp "#include \"${header}\"\n#include \"${header}\"\n")
  run(${COMPILER} -std=c++17 ${warnings} ${cflags} -c ${WORK_DIR}/pc-headers/${unit}.cpp
      -o ${WORK_DIR}/pc-headers/${unit}.o)
endforeach()
run(${COMPILER} -std=c++17 ${warnings} ${cflags} ${SOURCE_DIR}/consumer.cpp -o ${WORK_DIR}/consumer-pc
    ${libs} -L${libdir} -lvyrimageio -Wl,-rpath,${libdir})
expect_ok(${WORK_DIR}/consumer-pc)

# Every exported symbol is called or listed as known.
file(GLOB libraries ${libdir}/libvyr*.so)
run(sh ${CHECK_EXPORTS} ${KNOWN_EXPORTS} ${libraries} -- ${WORK_DIR}/build/consumer ${WORK_DIR}/consumer-pc)
message(STATUS "${last_output}")

# The Python package, when it was built: installed beside the libraries, it
# imports from the prefix alone and converts through them.
file(GLOB_RECURSE python_modules ${prefix}/_vyrcolor*.so)
if(PYTHON AND python_modules AND NOT SANITIZE)
  list(GET python_modules 0 module)
  get_filename_component(package_dir ${module} DIRECTORY)
  get_filename_component(site_dir ${package_dir} DIRECTORY)
  set(ENV{PYTHONPATH} ${site_dir})
  # No semicolons: run() passes its arguments on as a list.
  run(${PYTHON} -c "import numpy, vyrcolor
assert vyrcolor.__file__.startswith('${prefix}'), vyrcolor.__file__
t = vyrcolor.Transform('srgb', 'adobergb')
print('python:', t.apply(numpy.full((1, 1, 3), 200, numpy.uint8))[0, 0].tolist())")
  string(STRIP "${last_output}" last_output)
  message(STATUS "${last_output}")
endif()
