# Builds the viewer page from its template and the plotting library and
# writes it as a C++ byte array. Run as: cmake -DSRC=<dir> -DOUT=<file.cpp> -P
file(READ "${SRC}/viewer.html" page)
file(READ "${SRC}/uplot/uPlot.iife.min.js" js)
file(READ "${SRC}/uplot/uPlot.min.css" css)
string(REPLACE "/*@UPLOT_JS@*/" "${js}" page "${page}")
string(REPLACE "/*@UPLOT_CSS@*/" "${css}" page "${page}")
get_filename_component(outdir "${OUT}" DIRECTORY)
file(WRITE "${outdir}/viewer_page.html" "${page}")
file(READ "${outdir}/viewer_page.html" hex HEX)
string(LENGTH "${hex}" hexlen)
math(EXPR size "${hexlen} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
file(WRITE "${OUT}.tmp"
  "// Made at build time from viewer.html and the plotting library.\n"
  "#include <cstddef>\n"
  "namespace tarnic::htmlfile {\n"
  "extern const char kViewerPage[];\n"
  "extern const std::size_t kViewerPageSize;\n"
  "const char kViewerPage[] = {${bytes}'\\0'};\n"
  "const std::size_t kViewerPageSize = ${size};\n"
  "}\n")
file(RENAME "${OUT}.tmp" "${OUT}")
