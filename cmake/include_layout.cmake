# Dependencies point one way: the command line (ad_exp_tps/) may include the
# run's stages (advection/) and the libraries, never the other way round, and
# the Python module and the benchmarks use the stages alone. Fails, naming
# every line, when a file of advection/, python/ or bench/ includes
# "ad_exp_tps/...", or a file of libs/ or varios1/ includes either folder.
# One exception: the benchmarks may include the test problem
# (ad_exp_tps/pulse.h: SIGMA and the exact pulse), which lives beside main.
# Run as: cmake -DSOURCE_DIR=<the source tree> -P include_layout.cmake
set(rules
  "advection|ad_exp_tps/"
  "python|ad_exp_tps/"
  "bench|ad_exp_tps/"
  "libs|ad_exp_tps/|advection/"
  "varios1|ad_exp_tps/|advection/")
set(faults "")
foreach(rule IN LISTS rules)
  string(REPLACE "|" ";" parts "${rule}")
  list(GET parts 0 folder)
  list(REMOVE_AT parts 0)
  file(GLOB_RECURSE sources "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  foreach(source IN LISTS sources)
    foreach(banned IN LISTS parts)
      file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"${banned}")
      # The benchmarks set up the test problem (SIGMA, corrige_bc) as main does.
      if(folder STREQUAL "bench")
        list(FILTER lines EXCLUDE REGEX "\"ad_exp_tps/pulse\\.h\"")
      endif()
      foreach(line IN LISTS lines)
        file(RELATIVE_PATH name "${SOURCE_DIR}" "${source}")
        string(APPEND faults "  ${name}: ${line}\n")
      endforeach()
    endforeach()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "includes that run back up the layout:\n${faults}")
endif()
