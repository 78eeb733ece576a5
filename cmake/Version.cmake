# The program's version, from the project's VERSION alone: "MAJOR.MM" (the minor number with two
# digits), as the About box shows it. Every program prints it with --version, and the packages
# carry it. Included where LOBRANA_VERSION is needed, once every program's target exists.
if(PROJECT_VERSION_MINOR LESS 10)
  set(LOBRANA_VERSION "${PROJECT_VERSION_MAJOR}.0${PROJECT_VERSION_MINOR}")
else()
  set(LOBRANA_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
endif()

# The programs' main files get the text as LOBRANA_VERSION (the libraries keep the numbers of
# lobrana_policy, so the version is not a flag of every file). Done once.
get_property(lobrana_version_given GLOBAL PROPERTY LOBRANA_VERSION_GIVEN)
if(NOT lobrana_version_given)
  set_property(GLOBAL PROPERTY LOBRANA_VERSION_GIVEN TRUE)
  foreach(program lobrana lobrana-server kamera lobrana-reg lobrana-ticket lobrana-devsim
                  lobrana-report)
    if(TARGET ${program})
      target_compile_definitions(${program} PRIVATE LOBRANA_VERSION="${LOBRANA_VERSION}")
    endif()
  endforeach()
endif()
