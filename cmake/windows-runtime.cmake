# What Tavrik.exe needs beside it on Windows, installed into the portable
# folder by CMake's install rules (windeployqt, which would do it, is a
# Windows program): the DLLs of Qt and of the libraries from
# scripts/windows-deps.sh, the MinGW-w64 C++ runtime they share, and Qt's
# plugins in the folders Qt looks for beside the executable. The package
# script checks that every DLL these import is in the folder or in Windows.
set(TAVRIK_WINDOWS_DLLS
  bin/Qt6Core.dll bin/Qt6Gui.dll bin/Qt6Widgets.dll
  bin/SDL2.dll bin/libsndfile.dll bin/libmpg123-0.dll bin/libmp3lame-0.dll bin/libebur128.dll)
# The Windows platform, the native style of Qt's own dialogs, and the image
# readers of the skins and icons (PNG is Qt's own).
set(TAVRIK_WINDOWS_PLUGINS
  platforms/qwindows.dll styles/qwindowsvistastyle.dll
  imageformats/qjpeg.dll imageformats/qgif.dll imageformats/qico.dll)
set(TAVRIK_WINDOWS_RUNTIME libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)

foreach(dll IN LISTS TAVRIK_WINDOWS_DLLS)
  if(NOT EXISTS "${TAVRIK_WINDOWS_PREFIX}/${dll}")
    message(FATAL_ERROR "${TAVRIK_WINDOWS_PREFIX}/${dll} is missing: run scripts/windows-deps.sh")
  endif()
  install(FILES "${TAVRIK_WINDOWS_PREFIX}/${dll}" DESTINATION .)
endforeach()
foreach(plugin IN LISTS TAVRIK_WINDOWS_PLUGINS)
  if(NOT EXISTS "${TAVRIK_WINDOWS_PREFIX}/plugins/${plugin}")
    message(FATAL_ERROR "${TAVRIK_WINDOWS_PREFIX}/plugins/${plugin} is missing: run scripts/windows-deps.sh")
  endif()
  get_filename_component(folder "${plugin}" DIRECTORY)
  install(FILES "${TAVRIK_WINDOWS_PREFIX}/plugins/${plugin}" DESTINATION "${folder}")
endforeach()
set(TAVRIK_WINDOWS_RUNTIME_DIRS "")
foreach(dll IN LISTS TAVRIK_WINDOWS_RUNTIME)
  execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=${dll} OUTPUT_VARIABLE path
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
    message(FATAL_ERROR "${CMAKE_CXX_COMPILER} has no ${dll}")
  endif()
  install(FILES "${path}" DESTINATION .)
  get_filename_component(folder "${path}" DIRECTORY)
  list(APPEND TAVRIK_WINDOWS_RUNTIME_DIRS "${folder}")
endforeach()
list(REMOVE_DUPLICATES TAVRIK_WINDOWS_RUNTIME_DIRS)

# The licences: the board's own, those of every library shipped (with the
# notices of the third-party code built into Qt) and of the MinGW-w64
# runtime, and where to get the exact sources of what is shipped.
install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" DESTINATION licenses RENAME LICENSE.txt)
foreach(package IN ITEMS qt6-base libsdl2 libsndfile mpg123 lame libebur128)
  if(NOT IS_DIRECTORY "${TAVRIK_WINDOWS_PREFIX}/share/licenses/${package}")
    message(FATAL_ERROR "No licences of ${package} in ${TAVRIK_WINDOWS_PREFIX}: run scripts/windows-deps.sh")
  endif()
  install(DIRECTORY "${TAVRIK_WINDOWS_PREFIX}/share/licenses/${package}" DESTINATION licenses
          PATTERN ".*" EXCLUDE)
endforeach()
install(FILES /usr/share/doc/gcc-mingw-w64-base/copyright DESTINATION licenses/mingw-w64-gcc-runtime
        RENAME debian-copyright.txt)
install(FILES /usr/share/doc/mingw-w64-common/copyright DESTINATION licenses/mingw-w64-winpthreads
        RENAME debian-copyright.txt)
install(FILES "${TAVRIK_WINDOWS_PREFIX}/share/licenses/SOURCES.txt" DESTINATION licenses)
