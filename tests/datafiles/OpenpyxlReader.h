// An XLSX file as an outside reader (python3-openpyxl) sees it.
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace zuv::datafiles::testing {

inline bool HaveOpenpyxl() {
  return std::system("/usr/bin/python3 -c 'import openpyxl' >/dev/null 2>&1") == 0;
}

// Every cell of the sheet as "A1=value:type" lines, written by openpyxl.
// openpyxl hands cell texts over with their "_xHHHH_" escapes; `unescape`
// decodes them with openpyxl's own rule, as a spreadsheet program shows them.
inline std::string ReadWithOpenpyxl(const std::string& xlsx, const std::string& dir, bool unescape = false) {
  const std::string script = dir + "/dump.py", out = dir + "/dump.txt";
  std::ofstream(script) << "import sys, openpyxl\n"
                           "from openpyxl.utils.escape import unescape\n"
                           "wb = openpyxl.load_workbook(sys.argv[1])\n"
                           "ws = wb['Export']\n"
                           "with open(sys.argv[2], 'w', encoding='utf-8') as f:\n"
                           "    f.write('sheets=%s rows=%d\\n' % (wb.sheetnames, ws.max_row))\n"
                           "    for row in ws.iter_rows():\n"
                           "        for c in row:\n"
                           "            v = c.value\n"
                           "            if isinstance(v, str) and sys.argv[3] == '1':\n"
                           "                v = unescape(v)\n"
                           "            if v is not None:\n"
                           "                f.write('%s=%r:%s\\n' % (c.coordinate, v, type(v).__name__))\n";
  const std::string cmd = "/usr/bin/python3 " + script + " " + xlsx + " " + out + (unescape ? " 1" : " 0") +
                          " 2>" + dir + "/err.txt";
  if (std::system(cmd.c_str()) != 0) {
    std::ifstream e(dir + "/err.txt");
    std::ostringstream s;
    s << e.rdbuf();
    return "openpyxl failed: " + s.str();
  }
  std::ifstream in(out);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace zuv::datafiles::testing
