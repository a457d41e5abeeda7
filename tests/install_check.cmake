# cmake --install puts the program, FFmpeg's decoder module, the screenshot reader and the man
# page under a prefix.
#   cmake -DBUILD=DIR -DPREFIX=DIR -DMODULE=LIBDIR/fftscope/fftscope-ffmpeg.so -P install_check.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${status}")
endif()
foreach(installed bin/fftscope bin/screentext ${MODULE} share/man/man1/fftscope.1)
  if(NOT EXISTS "${PREFIX}/${installed}")
    message(FATAL_ERROR "cmake --install left out ${installed}")
  endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")
