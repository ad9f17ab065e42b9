# The Windows deliverables: PDFTessaro.dll, the in-process automation server
# (the core, the COM binding in component/win, its type library and
# resources), and the core for the command and the tests to link statically.
enable_language(RC)

# widl reads the standard interface definitions from Wine's development
# files and stdole2.tlb from Wine's Windows libraries: build inputs only,
# nothing of Wine is linked.
set(TESSARO_WINE_IDL_DIR /usr/include/wine/wine/windows CACHE PATH "Folder of oaidl.idl")
set(TESSARO_STDOLE_DIR /usr/lib/x86_64-linux-gnu/wine/x86_64-windows CACHE PATH "Folder of stdole2.tlb")

set(server_dir ${PROJECT_SOURCE_DIR}/component/win)
set(generated ${CMAKE_CURRENT_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${generated})
# widl takes -o for the type library's name only when it writes nothing else;
# beside a header it names the library after the IDL, in the folder it runs
# in. Run there, so that the library lands where the rule says it does and a
# build with nothing changed does not run widl (and all that follows) again.
# The type library's version is the project's major and minor version,
# handed to the IDL as macros, like the version resources' (TessaroVersion.h).
set(TESSARO_TYPELIB_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
set(TESSARO_TYPELIB_HELP "PDFTessaro ${TESSARO_TYPELIB_VERSION} Type Library")
add_custom_command(
  OUTPUT ${generated}/PDFTessaro.tlb ${generated}/PDFTessaro_h.h ${generated}/PDFTessaro_i.c
  COMMAND ${TESSARO_WIDL} -I ${TESSARO_WINE_IDL_DIR} -L ${TESSARO_STDOLE_DIR}
          -DTESSARO_TYPELIB_VERSION=${TESSARO_TYPELIB_VERSION} "-DTESSARO_TYPELIB_HELP=\"${TESSARO_TYPELIB_HELP}\""
          -t
          -h -H ${generated}/PDFTessaro_h.h
          -u -U ${generated}/PDFTessaro_i.c
          ${PROJECT_SOURCE_DIR}/component/PDFTessaro.idl
  DEPENDS ${PROJECT_SOURCE_DIR}/component/PDFTessaro.idl
  WORKING_DIRECTORY ${generated}
  COMMENT "widl: type library and header of the automation interface"
  VERBATIM)
configure_file(${PROJECT_SOURCE_DIR}/cmake/TessaroVersion.h.in ${generated}/TessaroVersion.h @ONLY)

set_source_files_properties(${generated}/PDFTessaro_i.c PROPERTIES LANGUAGE CXX)
set_source_files_properties(${server_dir}/PDFTessaro.rc PROPERTIES
  OBJECT_DEPENDS "${generated}/PDFTessaro.tlb;${server_dir}/PDFTessaro.rgs;${generated}/TessaroVersion.h")

# The three identifiers' definitions, compiled once for the server and its
# test client; widl's output is C and compiles as C++ as well. Its code is
# widl's, not ours to hold to our warnings.
add_library(tessaro_com_ids OBJECT ${generated}/PDFTessaro_i.c)
target_include_directories(tessaro_com_ids PUBLIC ${generated})
target_compile_options(tessaro_com_ids PRIVATE -Wno-error)

file(GLOB server_sources CONFIGURE_DEPENDS ${server_dir}/*.cpp)
# Linking the object libraries puts their objects in the DLL.
add_library(PDFTessaroServer SHARED ${server_sources} ${generated}/PDFTessaro_h.h
  ${server_dir}/PDFTessaro.rc ${server_dir}/PDFTessaro.def)
target_include_directories(PDFTessaroServer PRIVATE ${generated} ${server_dir})
target_link_libraries(PDFTessaroServer PRIVATE ${TESSARO_LIBRARIES} tessaro_com_ids ZLIB::ZLIB ole32 oleaut32 uuid)
set_target_properties(PDFTessaroServer PROPERTIES OUTPUT_NAME PDFTessaro PREFIX "")
if(TESSARO_WINDOWS_ARCH STREQUAL "i686")
  # On x86 the entry points are __stdcall and so decorated (DllGetClassObject@12);
  # the .def exports them by their plain names, as COM looks them up. The
  # linker matching the two is what we want, so it is told to, not warned.
  target_link_options(PDFTessaroServer PRIVATE "LINKER:--enable-stdcall-fixup")
endif()

# The C++ interface on Windows: the core, linked statically.
add_library(PDFTessaro INTERFACE)
target_link_libraries(PDFTessaro INTERFACE tessaro_core)

# The test client, built with the server it drives.
include(${CMAKE_CURRENT_LIST_DIR}/WindowsClient.cmake)
