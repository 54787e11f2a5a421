#!/usr/bin/env python3
"""The floors check on a small tree: each kind of breach is found, at its
line, and what the levels allow passes."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import floors  # noqa: E402

TREE = {
    # Toolkit-free code with a Qt header: a breach.
    "core/uA.cpp": '#include "core/uA.h"\n#include <QString>\n',
    "core/uA.h": "#pragma once\n#include <string>\n",
    # Qt in its own folders is fine, and so are lower levels.
    "shell/gui/uB.cpp": '#include <QWidget>\n#include <QtCore/QTimer>\n#include "core/uA.h"\n',
    "reports/gui/uP.cpp": '#include <QPdfWriter>\n#include "reports/uR.h"\n',
    "reports/uR.h": '#pragma once\n#include "drivers/zuv610c/uZ.h"\n',
    # The shell reaching up into the data files, and into a family's screen.
    "shell/uS.cpp": '#include "shell/uS.h"\n#include "datafiles/uD.h"\n#include "drivers/zuv610c/gui/uT.h"\n',
    "shell/uS.h": "#pragma once\n",
    "datafiles/uD.h": '#pragma once\n#include "shell/uS.h"\n',
    # A family's screen stands on the shell's windows.
    "drivers/zuv610c/gui/uT.h": '#pragma once\n#include "shell/gui/uB.h"\n',
    "drivers/zuv610c/uZ.h": '#pragma once\n#include "core/uA.h"\n',
    # Dovrane's start-up may include every part of the program.
    "shell/gui/ubDovrane.cpp": '#include "drivers/zuv880/uK.h"\n#include "reports/gui/uP.h"\n',
    "drivers/zuv880/uK.h": '#pragma once\n#include "drivers/zuv610c/uZ.h"\n',
    # Sillek shares one folder of the drivers, not the others, and nothing of Tarnic.
    "sillek/model/uM.h": '#pragma once\n#include "drivers/zuv6x0wxd/kestate/uE.h"\n#include "drivers/zuv610c/uZ.h"\n',
    "tarnic/pkg/com/c.h": '#pragma once\n#include "tarnic/internal/cli/app.h"\n',
    "tarnic/internal/cli/app.h": '#pragma once\n#include "tarnic/pkg/com/c.h"\n',
    # A folder the levels do not know.
    "platform/uN.h": '#pragma once\n#include "widgets/uW.h"\n',
    # Tests are held to the Qt rule only.
    "tests/core/test_a.cpp": '#include "shell/gui/uB.h"\n#include <QObject>\n',
    "tests/shell/gui/test_b.cpp": "#include <QTest>\n",
}

GRAPH = [
    ("zuv_platform", "platform", "", ""),
    ("zuv_core", "core", "zuv_platform", "zuv_platform"),
    ("zuv_core_gui", "core/gui", "zuv_core;Qt6::Widgets", "zuv_core;Qt6::Widgets"),
    # Qt linked privately, and reached through that target's users.
    ("zuv_helper", "platform/helper", "Qt6::Core", "$<LINK_ONLY:Qt6::Core>"),
    ("zuv_shell", "shell", "zuv_core;zuv_helper", "zuv_core;zuv_helper"),
    # A toolkit-free test linking a window library.
    ("test_core", "tests/core", "zuv_core;::@(0x1);zuv_core_gui", ""),
    ("test_core_gui", "tests/core/gui", "zuv_core_gui", ""),
    ("bench_windows", "bench/windows", "zuv_core_gui", ""),
]


class Floors(unittest.TestCase):
    def test_each_breach_is_found_and_what_the_levels_allow_passes(self):
        with tempfile.TemporaryDirectory() as root:
            for path, text in TREE.items():
                os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(root, path), "w") as f:
                    f.write(text)
            graph = os.path.join(root, "targets.tsv")
            with open(graph, "w") as f:
                for name, folder, links, users in GRAPH:
                    f.write(f"{name}\tSTATIC_LIBRARY\t{folder}\t{links}\t{users}\n")
            found = floors.check(root, graph)
        # Each breach by where it is and what it says.
        want = [
            ("core/uA.cpp:2:", "includes <QString>"),
            ("shell/uS.cpp:2:", "includes datafiles/uD.h"),
            ("shell/uS.cpp:3:", "toolkit-free shell includes the Qt part drivers/zuv610c/gui/uT.h"),
            ("sillek/model/uM.h:3:", "includes drivers/zuv610c/uZ.h"),
            ("tarnic/pkg/com/c.h:2:", "includes tarnic/internal/cli/app.h"),
            ("tests/core/test_a.cpp:2:", "includes <QObject>"),
            ("platform/uN.h:2:", "includes widgets/uW.h, which has no place"),
            ("target test_core", "test_core -> zuv_core_gui"),
            ("target zuv_helper", "zuv_helper -> Qt6::Core"),
            ("target zuv_shell", "zuv_shell -> zuv_helper -> Qt6::Core"),
        ]
        self.assertEqual(len(found), len(want), "\n".join(found))
        for where, what in want:
            self.assertTrue(any(g.startswith(where) and what in g for g in found), f"{where} {what}: " + "\n".join(found))


if __name__ == "__main__":
    unittest.main()
