"""tools/asyncify-wait-paths on a small module of its own (assembled with binaryen's wasm-as):
which functions it names as able to wait, through direct calls, invoke_* calls to a constant
index, the listed functions called through a pointer (by their callers where the list says so)
and the dynCall_* stubs; which it leaves out (an indirect call of a signature the list does not
name, another caller of a listed signature); and a list naming no function of the table.

Without binaryen the test is skipped, unless ISKARN_REQUIRE_WEB is set (make test sets it).
"""

import os
import shutil
import subprocess
import tempfile
import unittest

import iskarn_harness as h

TOOL = os.path.join(h.SOURCE, "tools", "asyncify-wait-paths")

MODULE = """
(module
  (type $v (func))
  (type $vi (func (param i32)))
  (type $vij (func (param i32 i64 i32)))
  (import "env" "host_wait" (func $host_wait))
  (import "env" "invoke_vi" (func $invoke_vi (param i32 i32)))
  (table 8 funcref)
  (elem (i32.const 1) $Backend::wait $program $destroy $lambda)
  (func $Backend::wait (param i32 i64 i32) (call $host_wait))
  (func $idle (param i32)
    (call_indirect (type $vij) (local.get 0) (i64.const 0) (i32.const 1) (i32.const 1)))
  (func $pause (call $idle (i32.const 0)))
  (func $quiet)
  (func $destroy (param i32))
  (func $deletes (param i32) (call_indirect (type $vi) (local.get 0) (i32.const 3)))
  (func $program (call $pause))
  (func $runMain (param i32) (call_indirect (type $v) (local.get 0)))
  (func $atExit (param i32) (call_indirect (type $v) (local.get 0)))
  (func $lambda (param i32) (call $pause))
  (func $invokes (call $invoke_vi (i32.const 4) (i32.const 0)))
  (func $dynCall_v (param i32) (call_indirect (type $v) (local.get 0)))
  (func $dynCall_vi (param i32 i32) (call_indirect (type $vi) (local.get 1) (local.get 0)))
  (func $helper.1 (call $host_wait))
  (export "quiet" (func $quiet))
  (export "deletes" (func $deletes))
  (export "runMain" (func $runMain))
  (export "atExit" (func $atExit))
  (export "invokes" (func $invokes))
  (export "dynCall_v" (func $dynCall_v))
  (export "dynCall_vi" (func $dynCall_vi))
  (export "helper" (func $helper.1))
)
"""

LIST = """# the backend's wait, from any caller; the program's entry, from runMain only
*::wait(*
Backend::wait
program <- runMain
"""


@unittest.skipUnless(shutil.which("wasm-as") and shutil.which("wasm-dis")
                     or os.environ.get("ISKARN_REQUIRE_WEB"), "binaryen is not installed")
class AsyncifyWaitPaths(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="iskarn-wait-paths-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        with open(os.path.join(self.dir, "module.wat"), "w") as f:
            f.write(MODULE)
        subprocess.run(["wasm-as", "-g", "module.wat", "-o", "module.wasm"], cwd=self.dir,
                       check=True, capture_output=True)

    def run_tool(self, listed):
        with open(os.path.join(self.dir, "list.txt"), "w") as f:
            f.write(listed)
        return subprocess.run([TOOL, "module.wasm", "list.txt", "out.txt", "host_wait"],
                              cwd=self.dir, capture_output=True, text=True)

    def test_the_functions_that_can_wait_and_only_those(self):
        done = self.run_tool(LIST.replace("*::wait(*\n", ""))
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(os.path.join(self.dir, "out.txt")) as f:
            named = f.read().split()
        self.assertEqual(sorted(named), sorted([
            "Backend::wait",  # calls the import
            "idle",           # calls a listed function's signature through a pointer
            "pause",          # calls one that waits
            "program",
            "runMain",        # the listed caller of the program's signature
            "lambda",
            "invokes",        # invokes a function that waits by its constant index
            "dynCall_v",      # the stubs of signatures whose functions wait when invoked
            "dynCall_vi",
            "helper*1",       # a "." emcc would read as a space, matched by a wildcard
        ]))
        self.assertIn("10 of 14 functions can wait", done.stdout)

    def test_a_listed_name_that_is_no_function_of_the_table_stops_the_build(self):
        done = self.run_tool(LIST)
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("names no function of the table: *::wait(*", done.stderr)


if __name__ == "__main__":
    unittest.main()
