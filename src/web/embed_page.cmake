# Writes the C++ source that holds the files of the scaling page as byte
# arrays, so that the executable serves them from wherever it runs.
#
# Usage: cmake -DPAGE_DIR=src/web/page -DOUTPUT=page_files.cpp -P embed_page.cmake
# Hidden files (names that start with a dot) are left out.
file(GLOB_RECURSE page_files RELATIVE ${PAGE_DIR} ${PAGE_DIR}/*)
list(SORT page_files)
set(arrays "")
set(entries "")
set(index 0)
foreach(relative ${page_files})
  if(relative MATCHES "(^|/)\\.")
    continue()
  endif()
  if(NOT relative MATCHES "^[A-Za-z0-9._/-]+$")
    message(FATAL_ERROR "page file \"${relative}\": a name of letters, digits, '.', '_', '-' and '/' only")
  endif()
  file(READ ${PAGE_DIR}/${relative} content HEX)
  string(LENGTH "${content}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${content}")
  if(size EQUAL 0)
    set(bytes "0")
  endif()
  string(APPEND arrays "const unsigned char file_${index}[] = {${bytes}};\n")
  string(APPEND entries "    {\"${relative}\", file_${index}, ${size}},\n")
  math(EXPR index "${index} + 1")
endforeach()
if(index EQUAL 0)
  message(FATAL_ERROR "no page files in ${PAGE_DIR}")
endif()
file(WRITE ${OUTPUT}.new
"// The files of the scaling page, written by src/web/embed_page.cmake.
#include \"web/page_files.hpp\"

namespace tracekit {

namespace {

${arrays}
const PageFile files[] = {
${entries}};

}  // namespace

std::span<const PageFile> page_files() { return files; }

}  // namespace tracekit
")
# Only a changed source is rebuilt.
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
