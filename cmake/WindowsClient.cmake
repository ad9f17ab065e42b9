# TestPDFTessaroCom.exe, the dialog program that drives the automation
# server. It is built from examples/testclient and links nothing of the
# reader, engine or component: only the interface header and identifiers
# that widl makes from the IDL (see WindowsServer.cmake), and the system's
# libraries.
set(client_dir ${PROJECT_SOURCE_DIR}/examples/testclient)
set_source_files_properties(${client_dir}/TestPDFTessaroCom.rc PROPERTIES
  OBJECT_DEPENDS "${client_dir}/TestPDFTessaroCom.ico;${client_dir}/resource.h;${generated}/TessaroVersion.h")

add_executable(TestPDFTessaroCom WIN32
  ${client_dir}/TestPDFTessaroCom.cpp
  ${client_dir}/TestPDFTessaroComDlg.cpp
  ${client_dir}/TestPDFTessaroCom.rc
  ${generated}/PDFTessaro_h.h)
# windres looks for the icon through the include path.
target_include_directories(TestPDFTessaroCom PRIVATE ${client_dir} ${generated})
# Wide-character entry point and APIs throughout: paths are UTF-16 from the
# field to the component.
target_compile_definitions(TestPDFTessaroCom PRIVATE UNICODE _UNICODE)
target_link_options(TestPDFTessaroCom PRIVATE -municode)
target_link_libraries(TestPDFTessaroCom PRIVATE tessaro_com_ids ole32 oleaut32 uuid comdlg32 user32 gdi32)
# Beside PDFTessaro.dll, as they are shipped.
set_target_properties(TestPDFTessaroCom PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
