# VELM_PEFILE_PYTHON: a Python 3 interpreter that has the pefile module (Debian's python3-pefile
# belongs to /usr/bin/python3, which a python3 found first on PATH may not be). Empty if none has.
if(NOT VELM_PEFILE_PYTHON)
  find_program(velm_python_on_path python3)
  foreach(candidate /usr/bin/python3 ${velm_python_on_path})
    if(EXISTS ${candidate})
      execute_process(COMMAND ${candidate} -c "import pefile" RESULT_VARIABLE velm_no_pefile
                      OUTPUT_QUIET ERROR_QUIET)
      if(velm_no_pefile EQUAL 0)
        set(VELM_PEFILE_PYTHON ${candidate} CACHE FILEPATH "Python 3 with the pefile module")
        break()
      endif()
    endif()
  endforeach()
endif()
