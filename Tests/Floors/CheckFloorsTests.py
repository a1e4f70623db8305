#!/usr/bin/env python3
"""scripts/check-floors passes on the repository and fails on each kind of
include planted against the floors, in a copy of the sources."""

import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
SCRIPT = ROOT / "scripts" / "check-floors"


def run_check(root):
    return subprocess.run([sys.executable, str(SCRIPT), str(root)], capture_output=True, text=True)


class CheckFloorsTests(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory()
        cls.copy = pathlib.Path(cls.work.name) / "tree"
        keep = shutil.ignore_patterns("build*", "*.png", "*.svg", "*.qm", "*.json")
        for part in ("Sources", "Apps"):
            shutil.copytree(ROOT / part, cls.copy / part, ignore=keep)
        shutil.copy(ROOT / "CMakeLists.txt", cls.copy / "CMakeLists.txt")

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()

    def test_the_repository_stands_in_its_floors(self):
        result = run_check(ROOT)
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_a_planted_include_fails(self):
        app = "Apps/QuarvelApp"
        cases = [
            # (what is planted, files and the include each gets, what the failure names)
            ("a feature includes the window",
             [(f"{app}/UI/History/HistoryView.cpp", "UI/Window/DashboardView.h")],
             ["HistoryView.cpp", "include the window"]),
            ("the engine includes the window",
             [("Sources/QuarvelCore/Uuid.cpp", "UI/Window/DashboardView.h")],
             ["Uuid.cpp", "the engine includes the app"]),
            ("Shell includes a feature",
             [(f"{app}/UI/Shell/BusySheet.cpp", "UI/History/HistoryView.h")],
             ["BusySheet.cpp", "UI/Shell includes UI/History"]),
            ("Pages includes a feature",
             [(f"{app}/UI/Pages/HostAwarePage.cpp", "UI/Docker/DockerCategoryView.h")],
             ["HostAwarePage.cpp", "UI/Pages includes UI/Docker"]),
            ("Shell includes Pages",
             [(f"{app}/UI/Shell/BusySheet.cpp", "UI/Pages/HostAwarePage.h")],
             ["BusySheet.cpp", "UI/Shell includes UI/Pages"]),
            ("two features include each other",
             [(f"{app}/UI/History/HistoryView.cpp", "UI/Privacy/PrivacyDataView.h"),
              (f"{app}/UI/Privacy/PrivacyDataView.cpp", "UI/History/HistoryView.h")],
             ["circle", "UI/History", "UI/Privacy"]),
            ("a library includes a later subsystem",
             [("Sources/QuarvelTrash/TrashMover.cpp", "QuarvelBackup/BackupEngine.h")],
             ["TrashMover.cpp", "QuarvelTrash includes QuarvelBackup"]),
            ("the file-system layer includes the Trash",
             [("Sources/QuarvelSystem/DurableFile.cpp", "QuarvelTrash/TrashMover.h")],
             ["DurableFile.cpp", "QuarvelSystem includes QuarvelTrash"]),
        ]
        self.assertEqual(run_check(self.copy).returncode, 0, "the unplanted copy must pass")
        for name, plants, named in cases:
            with self.subTest(name):
                originals = {}
                try:
                    for relative, include in plants:
                        path = self.copy / relative
                        originals[path] = path.read_text()
                        path.write_text(f'#include "{include}"\n' + originals[path])
                    result = run_check(self.copy)
                    self.assertNotEqual(result.returncode, 0, name)
                    for words in named:
                        self.assertIn(words, result.stderr)
                finally:
                    for path, text in originals.items():
                        path.write_text(text)

    def test_a_library_missing_from_the_floors_fails(self):
        stray = self.copy / "Sources" / "QuarvelStray"
        stray.mkdir()
        try:
            result = run_check(self.copy)
            self.assertNotEqual(result.returncode, 0)
            self.assertIn("Sources/QuarvelStray", result.stderr)
        finally:
            stray.rmdir()


if __name__ == "__main__":
    unittest.main()
