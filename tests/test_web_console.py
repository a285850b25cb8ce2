"""The web console of the browser build, under node with a host on virtual time
(web_console_host.mjs): a sitting typed through the host across every hand-over, recorded in the
build, replays through the native scripted console to the same last screen, chronicle and sound;
the break key silences the sound the moment it arrives; a fatal report ends as natively (its text,
its screen, status 1, finished(1)); the chronicle check for the page's Import; and a recording
watched in the build (ISKARN_REPLAY_FILE) plays on across the hand-overs to the native screens.
Skipped without emscripten unless ISKARN_REQUIRE_WEB is set, as test_web_same_game is."""

import base64
import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest
import wave

import game_case
import iskarn_harness as h
import test_web_same_game as same

HOST = os.path.join(os.path.dirname(os.path.abspath(__file__)), "web_console_host.mjs")
KEY_TEXTS = {"{Enter}": "\r", "{Esc}": "\x1b", "{Break}": "\x03", "{PgDn}": "\x00\x51",
             "{Down}": "\x00\x50"}
# The legend's pager, a new WARRIOR with the sound on (the start tune), a fight left to time out,
# a save, back to the menu, and Esc there: the end of the sitting.
SITTING = ("{Enter}A{PgDn}{Down}{Esc}Cbrand{Enter}4yHHHHHHA{wait 6}B{wait 6}BBPPPRPPP"
           "NQGYYX{Esc}")
MEMORY_GOAL = 16 * 1024 * 1024


def key_texts(script, gap_ms=1):
    """The keys of a key script as a player types them: [None, gap ms, key text]; {wait S} makes
    the next key's gap S seconds."""
    keys = []
    gap = gap_ms
    for token in re.findall(r"\{[^}]*\}|[^{]", script):
        if token.startswith("{wait "):
            gap = float(token[6:-1]) * 1000
            continue
        keys.append([None, gap, KEY_TEXTS.get(token, token)])
        gap = gap_ms
    return keys


def recorded_keys(recording):
    """The keys of a recording at their moments: [program, ms, key text]."""
    keys = []
    program = None
    for line in recording.decode("latin-1").split("\n"):
        started = re.match(r"\{program (\w+)\}", line)
        if started:
            program = started.group(1)
        pressed = re.match(r"\{at (\d+)\.(\d{6})\}(.*)", line)
        if pressed:
            micros = int(pressed.group(1)) * 1000000 + int(pressed.group(2))
            # Half a microsecond on, so that the console's rounding down lands on the moment.
            keys.append([program, (micros + 0.5) / 1000, KEY_TEXTS.get(pressed.group(3),
                                                                      pressed.group(3))])
    return keys


def cp437_table():
    with open(os.path.join(h.SOURCE, "console", "core", "cp437.cpp")) as f:
        points = re.findall(r"0x([0-9A-F]{4})", f.read())
    assert len(points) == 256
    return [chr(int(p, 16)) for p in points]


CP437 = cp437_table()


def screen_of(presented):
    """The cells the host was last given, as a dump's rows and attribute rows."""
    cells = base64.b64decode(presented["cells"])
    rows = ["".join(CP437[cells[(r * 80 + c) * 2]] for c in range(80)) for r in range(25)]
    attrs = [[cells[(r * 80 + c) * 2 + 1] for c in range(80)] for r in range(25)]
    return rows, attrs


def wav_samples(path):
    return game_case.wav_samples(path) if os.path.exists(path) else []


def square_wave(entries):
    """The samples the native sound file holds for entries played back to back."""
    samples = []
    last_high = False
    for hz, count in entries:
        phase = 0
        starts_high = not last_high
        for _ in range(count):
            if hz <= 0:
                last_high = False
                samples.append(0)
                continue
            high = (phase < 22050) == starts_high
            phase = (phase + hz) % 44100
            last_high = high
            samples.append(6000 if high else -6000)
    return samples


class WebConsole(h.GameDiskTestCase):
    def setUp(self):
        super().setUp()
        if same.emscripten_missing() and not os.environ.get("ISKARN_REQUIRE_WEB"):
            self.skipTest("emscripten or node is not installed: the browser build is not tested")
        self.assertTrue(os.path.exists(os.path.join(same.NODE_BUILD, "iskarn.wasm")),
                        "the browser build's node programs are not in %s (make web)"
                        % same.NODE_BUILD)
        self.scratch = tempfile.mkdtemp(prefix="iskarn-web-console-")
        self.addCleanup(shutil.rmtree, self.scratch, True)

    def play(self, program, keys, env=None, idle_ms=600000):
        spec = {"program": program, "keys": keys, "idleMs": idle_ms,
                "env": dict({"ISKARN_CONSOLE": "web", "ISKARN_DATA": self.disk}, **(env or {}))}
        spec_path = os.path.join(self.scratch, "spec.json")
        with open(spec_path, "w") as f:
            json.dump(spec, f)
        environment = {k: v for k, v in os.environ.items() if not k.startswith("ISKARN_")}
        environment.update(ISKARN_WEB_NODE=same.NODE_BUILD, TZ="UTC")
        done = subprocess.run(["node", HOST, spec_path], capture_output=True, env=environment,
                              timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr.decode("utf-8", "replace"))
        seen = json.loads(done.stdout.decode().splitlines()[-1])
        seen["stderr"] = done.stderr.decode("utf-8", "replace")
        if seen["stalled"]:
            shown = "\n".join(screen_of(seen["screen"])[0]) if seen["screen"] else ""
            self.fail("the sitting did not end (%d keys left): %s\n%s"
                      % (len(seen["keysLeft"] if "keysLeft" in seen else []), seen["stderr"],
                         shown))
        return seen

    def fresh_disk(self, chronicle=b""):
        disk = tempfile.mkdtemp(dir=self.scratch)
        for name in ("IS01.TXT", "IS02.TXT"):
            shutil.copy(os.path.join(h.SOURCE, "data", name), disk)
        with open(os.path.join(disk, "ISKARN90.LOG"), "wb") as f:
            f.write(chronicle)
        return disk

    def test_a_sitting_in_the_web_console_is_the_native_sitting(self):
        # The sitting natively, recorded; its keys at the same moments through the web console,
        # recorded there too.
        native_disk = self.fresh_disk()
        native_recording = os.path.join(self.scratch, "native.rec")
        sound = os.path.join(self.scratch, "native.wav")
        native = h.run("launcher", SITTING, native_disk,
                       env={"ISKARN_RECORD": native_recording, "ISKARN_SOUND_FILE": sound})
        self.assertEqual(native.status, 0, native.stderr)
        with open(native_recording, "rb") as f:
            keys = recorded_keys(f.read())
        recording = os.path.join(self.scratch, "web.rec")
        seen = self.play("launcher", keys, {"ISKARN_RECORD": recording})

        programs = [(p["program"], p["status"]) for p in seen["programs"]]
        self.assertEqual(programs, [("launcher", 0), ("ISKARN01", 0), ("ISKARN30", 0),
                                    ("ISKARN01", 0)], seen["stderr"])
        self.assertEqual(seen["finished"], [0])
        self.assertEqual(seen["keysLeft"], 0)
        for hand_over in seen["handOvers"]:
            self.assertEqual(hand_over["env"]["ISKARN_CONSOLE"], "web")
            self.assertEqual(hand_over["env"]["ISKARN_DATA"], self.disk)
            self.assertEqual(hand_over["env"]["ISKARN_RECORD"], recording)
        self.assertEqual(seen["locks"], ["lock", "unlock"])  # the one save
        rows, attrs = screen_of(seen["screen"])
        self.assertEqual(native.final.rows, rows)
        self.assertEqual(native.final.attrs, attrs)
        chronicle = self.read_file("ISKARN90.LOG")
        self.assertTrue(chronicle.startswith(b'"BRAND","WARRIOR"'), chronicle)
        with open(os.path.join(native_disk, "ISKARN90.LOG"), "rb") as f:
            self.assertEqual(chronicle, f.read())
        # The page's recording is the native one but for the time of day each program started
        # at (which runs on in the page, as in a terminal, and starts at midnight in the scripted
        # console); it replays natively to the same screen and chronicle.
        with open(recording, "rb") as web, open(native_recording, "rb") as f:
            web_recording = web.read()
            self.assertEqual(re.sub(rb"\{clock [^}]*\}", b"", web_recording),
                             re.sub(rb"\{clock [^}]*\}", b"", f.read()))
        replay_disk = self.fresh_disk()
        replayed = h.run("launcher", web_recording.decode("latin-1"), replay_disk)
        self.assertEqual(replayed.status, 0, replayed.stderr)
        self.assertEqual(replayed.final.rows, rows)
        with open(os.path.join(replay_disk, "ISKARN90.LOG"), "rb") as f:
            self.assertEqual(chronicle, f.read())
        peak = max(p["heapBytes"] for p in seen["programs"])
        print("WebAssembly memory of the running programs: %d bytes at most" % peak)
        self.assertLessEqual(peak, MEMORY_GOAL)

        # The start tune went to the page back to back, each entry its whole samples: rendered,
        # they are the native sound file's samples.
        tune = [s for s in seen["sounds"] if s["program"] == "ISKARN30"]
        self.assertTrue(tune and not tune[0]["chained"] and all(s["chained"] for s in tune[1:5]))
        entries = []
        for played in tune:
            if entries and not played["chained"]:
                break
            entries += [(e["hz"], e["samples"]) for e in played["entries"]]
        rendered = square_wave(entries)
        self.assertGreater(len(rendered), 44100)
        self.assertEqual(wav_samples(sound)[:len(rendered)], rendered)

    def test_the_break_key_silences_the_tune_at_once(self):
        # Sound on, then the break key while the start tune plays in the background.
        keys = key_texts("Cbreak{Enter}4y") + [[None, 300, "\x03"]]
        keys += key_texts("{wait 4}" + "{Esc}" * 3)
        recording = os.path.join(self.scratch, "break.rec")
        seen = self.play("ISKARN01", keys, {"ISKARN_RECORD": recording}, idle_ms=60000)
        tune = [s for s in seen["sounds"] if s["program"] == "ISKARN30"]
        stops = [s for s in seen["soundStops"] if s["program"] == "ISKARN30"]
        self.assertTrue(tune)
        started = tune[0]["atMs"]
        total = sum(e["samples"] for s in tune for e in s["entries"])
        # The stop comes 300 ms after the tune started, long before its end.
        self.assertTrue(any(abs(stop["atMs"] - started - 300) < 1 for stop in stops), stops)
        self.assertGreater(total, 44100 * 2)

        # The recording of the sitting replays natively to the same last screen.
        fresh = self.fresh_disk()
        with open(recording, "rb") as f:
            replayed = h.run("ISKARN01", f.read().decode("latin-1"), fresh)
        rows, attrs = screen_of(seen["screen"])
        self.assertEqual(replayed.final.rows, rows, replayed.stderr)
        self.assertEqual(replayed.final.attrs, attrs)

    def test_a_fatal_report_ends_as_natively(self):
        damaged = game_case.record("AB", "PEASANT", 1, 2, 3, 4, 5, 6, 0, 0, 0, " ", 7, 1, 9)[:20]
        self.write_file("ISKARN90.LOG", damaged)
        seen = self.play("ISKARN30", [], idle_ms=10000)
        self.assertEqual([(p["program"], p["status"]) for p in seen["programs"]],
                         [("ISKARN30", 1)])
        self.assertEqual(seen["finished"], [1])
        native_disk = self.fresh_disk(damaged)
        native = h.run("ISKARN30", "", native_disk)
        self.assertEqual(native.status, 1)
        self.assertEqual(seen["stderr"], native.stderr)
        self.assertIn("ISKARN30: Input past end in reading record 1 of A:ISKARN90.LOG",
                      seen["stderr"])
        rows, attrs = screen_of(seen["screen"])
        self.assertEqual(native.final.rows, rows)
        self.assertEqual(native.final.attrs, attrs)
        self.assertEqual(self.read_file("ISKARN90.LOG"), damaged)

    def test_the_chronicle_check_of_an_import(self):
        good = same.NINE_RECORDS
        cases = [
            ("nine records", good, 0, ""),
            ("empty", b"", 0, ""),
            ("cut short", good[:75], 1,
             "Input past end in reading record 2 of A:ISKARN90.LOG, item 4\n"),
            ("a number that is none", good.replace(b",1,", b",X,", 1), 1,
             "Type mismatch in reading record 1 of A:ISKARN90.LOG, item 3 is not a number\n"),
            ("missing", None, 1, "File not found in openInput A:ISKARN90.LOG\n"),
        ]
        for name, chronicle, status, report in cases:
            with self.subTest(name):
                disk = self.fresh_disk(chronicle or b"")
                if chronicle is None:
                    os.remove(os.path.join(disk, "ISKARN90.LOG"))
                self.disk = disk
                seen = self.play("check-chronicle", [], idle_ms=1000)
                self.assertEqual(seen["programs"][0]["status"], status)
                self.assertEqual(seen["stderr"], report)
                self.assertEqual(seen["presents"], 0)
                self.assertEqual(sorted(os.listdir(disk)),
                                 ["IS01.TXT", "IS02.TXT"] + (["ISKARN90.LOG"] if chronicle
                                                             is not None else []))

    def test_a_recording_watched_in_the_build_plays_across_the_hand_overs(self):
        # Recorded natively through the scripted console; watched in the build, whose disk is a
        # copy of the one the recording started on.
        recording = os.path.join(self.scratch, "watch.rec")
        native_disk = self.fresh_disk()
        played = h.run("launcher", SITTING[:-len("{Esc}")], native_disk,
                       env={"ISKARN_RECORD": recording})
        self.assertEqual(played.status, 3, played.stderr)
        # Esc of the viewer, long after the recording's end: the replay holds its last screen.
        seen = self.play("launcher", [[None, 3600 * 1000, "\x1b"]],
                         {"ISKARN_REPLAY_FILE": recording, "ISKARN_REPLAY_SPEED": "1"},
                         idle_ms=7200 * 1000)
        self.assertEqual([p["program"] for p in seen["programs"]],
                         ["launcher", "ISKARN01", "ISKARN30", "ISKARN01"], seen["stderr"])
        self.assertEqual(seen["programs"][-1]["status"], 0)
        for hand_over in seen["handOvers"]:
            self.assertNotIn("ISKARN_REPLAY_FD", hand_over["env"])
            self.assertEqual(hand_over["env"]["ISKARN_REPLAY_FILE"], recording)
            self.assertGreater(int(hand_over["env"]["ISKARN_REPLAY_OFFSET"]), 0)
        rows, attrs = screen_of(seen["screen"])
        self.assertEqual(played.final.rows, rows)
        self.assertEqual(played.final.attrs, attrs)
        with open(os.path.join(native_disk, "ISKARN90.LOG"), "rb") as f:
            self.assertEqual(self.read_file("ISKARN90.LOG"), f.read())


if __name__ == "__main__":
    unittest.main()
