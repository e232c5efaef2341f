#!/usr/bin/env python3
"""The level generator on small fixed inputs: where it puts cups and what it refuses and why,
then one short run against the game's own analysis, whose levels the loader accepts.
    tests/tools/levelgen_test.py PROGRAM   (the cupmatch program; without it the run is skipped)
"""
import collections
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools", "levelgen"))
import levelgen as G  # noqa: E402

PROGRAM = None
AREA = {"x": [1.3, 6.0], "z": [-0.8, 1.6]}


def cluster(x, z, frames, spread=0.02):
    return [[x + spread * ((k % 3) - 1), z] for k in range(frames)]


class PlaceCupsTest(unittest.TestCase):
    def test_each_cup_goes_over_its_own_run_of_taps(self):
        # 30 taps come down near 2.0, then 18 near 3.6, then a scatter no cup holds.
        landings = cluster(2.0, 0.3, 30) + cluster(3.6, 0.4, 18) + [[4.5 + 0.3 * k, 0.0] for k in range(6)]
        cups, why = G.place_cups(landings, ["Cup", "Cup"], AREA)
        self.assertIsNone(why)
        self.assertEqual([(c[0], round(c[1], 1), round(c[2], 1), c[3]) for c in cups],
                         [("Cup", 3.6, 0.4, 18), ("Cup", 2.0, 0.3, 30)], "largest x first, each with its taps")

    def test_refusals_name_their_reason(self):
        cases = [
            ("nothing comes down", [None] * 40, ["Cup"], "no landings fit a cup"),
            ("all of it outside the area", cluster(0.5, 0.3, 40), ["Cup"], "no landings fit a cup"),
            ("one place for two cups", cluster(2.0, 0.3, 40), ["Cup", "Cup"], "the cups cannot stand apart"),
            ("two places too close for their walls", cluster(2.0, 0.3, 20) + cluster(2.7, 0.3, 20), ["Cup", "Cup"],
             "the cups cannot stand apart"),
        ]
        for name, landings, kinds, reason in cases:
            with self.subTest(name):
                cups, why = G.place_cups(landings, kinds, AREA)
                self.assertIsNone(cups)
                self.assertEqual(why, reason)

    def test_a_wide_cup_takes_a_wider_spread_than_a_cup(self):
        landings = [[2.0 + 0.05 * k, 0.3] for k in range(20)]  # spreads over 0.95
        narrow, _ = G.place_cups(landings, ["Cup"], AREA)
        wide, _ = G.place_cups(landings, ["Wide Cup"], AREA)
        self.assertLess(narrow[0][3], 11)
        self.assertEqual(wide[0][3], 20)

    def test_a_mirrored_layout_keeps_its_cups_in_screen_order(self):
        cups = [("Cup", 3.6, 0.4, 18), ("Wide Cup", 2.0, 0.3, 30)]
        self.assertEqual([c[1] for c in G.mirror_cups(cups)], [-2.0, -3.6])
        launcher = G.mirror_launcher({"position": [5.0, 4.0, 1.0], "rotation": [-20, -95, 0]})
        self.assertEqual(launcher, {"position": [-5.0, 4.0, 1.0], "rotation": [-20, 95, 0]})


def measured(taps, inside=True):
    return {"framing": {"9:16": {"inside": inside}}, "launchers": [{"taps": t} for t in taps]}


class JudgeTest(unittest.TestCase):
    STEP = {"minWindowMs": 250, "hardMinWindowMs": 150, "loss": [0.05, 0.2], "hardLoss": [0.25, 0.5],
            "minWinShareLoose": 0.6}
    TARGETS = {"exact": 40, "person": 80, "loose": 150, "minWinShare": 0.9, "maxP90Seconds": 60,
               "maxUnresolvedShare": 0.05}

    def test_windows(self):
        wide = "..0" + "0" * 16 + "..1" + "1" * 15 + "xx"  # 17 and 16 frames: 283 and 267 ms
        short = "..0" + "0" * 10 + "..1" + "1" * 15 + "xx"  # cup 0 has 183 ms
        cases = [
            ("every cup wide enough", measured([wide]), False, None),
            ("one launcher short of one cup", measured([wide, short]), False, "a cup's window is short"),
            ("a hard level takes 150 ms", measured([wide, short]), True, None),
            ("a ball let through misses", measured([wide[:-2] + ".."]), False, "a ball let through misses the character"),
            ("out of the framing", measured([wide], inside=False), False, "out of the framing"),
        ]
        for name, level, hard, reason in cases:
            with self.subTest(name):
                self.assertEqual(G.judge_windows(level, 2, self.STEP, hard), reason)

    def test_games(self):
        def bot(won, lost, p90=30.0, games=30):
            return {"games": games, "won": won, "lost": lost, "unresolved": games - won - lost, "p90WinSeconds": p90}
        ok = {40: bot(30, 0), 80: bot(27, 3), 150: bot(20, 8)}
        cases = [
            ("inside the targets", ok, False, None),
            ("won too seldom exactly", {**ok, 40: bot(26, 4)}, False, "won too seldom at 40 ms"),
            ("too slow", {**ok, 40: bot(30, 0, p90=75.0)}, False, "too slow at 40 ms"),
            ("never won", {**ok, 40: bot(0, 30, p90=None)}, False, "won too seldom at 40 ms"),
            ("unresolved", {**ok, 80: bot(25, 3)}, False, "unresolved at 80 ms"),
            ("too safe", {**ok, 80: bot(30, 0)}, False, "too safe at 80 ms"),
            ("too risky", {**ok, 80: bot(22, 8)}, False, "too risky at 80 ms"),
            ("a hard level must be risky", ok, True, "too safe at 80 ms"),
            ("a hard level", {**ok, 80: bot(18, 12)}, True, None),
            ("the loose player", {**ok, 150: bot(15, 15)}, False, "won too seldom at 150 ms"),
        ]
        for name, games, hard, reason in cases:
            with self.subTest(name):
                self.assertEqual(G.judge_games(games, self.STEP, hard, self.TARGETS), reason)


class GuardTest(unittest.TestCase):
    """Guards: launchers on the side without cups, whose balls only want saving."""
    PLAN = {"reactionFrames": 24}
    STEP = {"guardSaveMs": [300, 500], "hardGuardSaveMs": [200, 300], "minWindowMs": 250, "hardMinWindowMs": 150}

    def test_the_saving_run(self):
        cases = [
            ("hits on both sides", "x" * 30 + "." * 20 + "x" * 5, (30, 20, True)),
            ("the longest of two", "xx...xxx" + "." * 9 + "x", (8, 9, True)),
            ("open to an early tap", "." * 20 + "xxx", (0, 20, False)),
            ("open to a late tap", "xxx" + "." * 20, (3, 20, False)),
            ("never saved", "xxxx", (0, 0, False)),
        ]
        for name, taps, run in cases:
            with self.subTest(name):
                self.assertEqual(G.save_run(taps), run)

    def test_a_guard_fits_the_step_by_its_window_and_its_start(self):
        def launcher(first, frames, after=5):
            return {"taps": "x" * first + "." * frames + "x" * after}
        cases = [
            ("inside the band", launcher(30, 24), False, True),  # 400 ms
            ("too wide", launcher(30, 36), False, False),  # 600 ms
            ("too narrow", launcher(30, 12), False, False),  # 200 ms
            ("too soon after the launch to see the ball", launcher(10, 24), False, False),
            ("no hit after it", {"taps": "x" * 30 + "." * 24}, False, False),
            ("a hard level's narrower band", launcher(30, 15), True, True),  # 250 ms
            ("wide for a hard level", launcher(30, 24), True, False),
        ]
        for name, l, hard, fits in cases:
            with self.subTest(name):
                self.assertEqual(G.guard_fits(l, self.STEP, hard, self.PLAN), fits)

    def test_windows_judge_scorers_by_their_cups_and_guards_by_their_saving(self):
        wide = "..0" + "0" * 16 + "xx"
        guard = "x" * 30 + "." * 24 + "xx"
        cases = [
            ("a scorer and a guard", [wide, guard], ["score", "guard"], None),
            ("a guard whose ball goes into a cup", [wide, "x" * 30 + "0" * 24 + "xx"], ["score", "guard"],
             "a guard's ball lands in a cup"),
            ("a guard saved by an early tap", [wide, "." * 54 + "xx"], ["score", "guard"],
             "a guard's saving window is off the step's"),
            ("a guard too easy to save", [wide, "x" * 30 + "." * 40 + "xx"], ["score", "guard"],
             "a guard's saving window is off the step's"),
            ("a guard's ball let through misses", [wide, guard[:-2]], ["score", "guard"],
             "a ball let through misses the character"),
            ("a guard's window judged as a scorer's", [wide, guard], None, "a cup's window is short"),
        ]
        for name, taps, roles, reason in cases:
            with self.subTest(name):
                self.assertEqual(G.judge_windows(measured(taps), 1, self.STEP, False, roles), reason)

    def test_a_layout_adds_scorers_into_its_cups_and_guards_on_the_other_side(self):
        import random
        plan = {"cupArea": AREA, "reactionFrames": 24}
        step = dict(self.STEP, cups=["Cup"], scorers=2, guards=1)
        lead = {"position": [5.0, 4.0, 0.5], "rotation": [-20, -95, 0], "landings": [None] * 10 + cluster(3.0, 0.3, 30),
                "taps": "x" * 10 + "0" * 30 + "xx"}
        # lands inside the same cup for 20 tap moments, and somewhere else entirely
        second = {"position": [5.5, 5.0, 0.0], "rotation": [-10, -90, 0], "landings": [None] * 20 + cluster(3.05, 0.32, 20),
                  "taps": "x" * 20 + "." * 20 + "xx"}
        elsewhere = {"position": [4.8, 3.0, 1.0], "rotation": [-30, -100, 0], "landings": cluster(5.0, 1.0, 40),
                     "taps": "." * 40 + "xx"}
        guard = {"position": [5.2, 6.0, 1.5], "rotation": [-40, -105, 0], "landings": [None] * 60,
                 "taps": "x" * 30 + "." * 24 + "xx"}
        log = collections.Counter()
        for seed in range(20):
            layout = G.propose([lead, second, elsewhere, guard], step, plan, random.Random(seed), log, used={(5.5, 5.0, 0.0), (4.8, 3.0, 1.0), (5.2, 6.0, 1.5)})
            if layout is None:
                continue
            with self.subTest(seed=seed):
                self.assertEqual(layout["roles"], ["score", "guard", "score"], "a guard fires between the scorers")
                cup_side = 1 if layout["cups"][0][1] > 0 else -1
                for l, role in zip(layout["launchers"], layout["roles"]):
                    side = 1 if l["position"][0] > 0 else -1
                    self.assertEqual(side, cup_side if role == "score" else -cup_side, role)
                scorers = sorted(abs(l["position"][1]) for l, r in zip(layout["launchers"], layout["roles"]) if r == "score")
                self.assertEqual(scorers, [4.0, 5.0], "the lead and the launcher that also lands in its cup")
                self.assertEqual(layout["lead"], (5.0, 4.0, 0.5), "an unused launcher leads")
        self.assertEqual(sum(log.values()), 0, log)

    def test_a_layout_is_refused_when_the_catalogue_lacks_its_launchers(self):
        import random
        plan = {"cupArea": AREA, "reactionFrames": 24}
        lead = {"position": [5.0, 4.0, 0.5], "rotation": [-20, -95, 0], "landings": cluster(3.0, 0.3, 30), "taps": "0" * 30 + "xx"}
        cases = [
            ("no second scorer", dict(self.STEP, cups=["Cup"], scorers=2), "too few launchers score into the cups"),
            ("no guard", dict(self.STEP, cups=["Cup"], guards=1), "too few launchers guard the other side"),
        ]
        for name, step, reason in cases:
            with self.subTest(name):
                log = collections.Counter()
                self.assertIsNone(G.propose([lead], step, plan, random.Random(1), log))
                self.assertEqual(dict(log), {reason: 1})


class PlanTest(unittest.TestCase):
    def test_a_bad_plan_names_its_fault(self):
        good = {"seed": 1, "launchers": {}, "cupArea": AREA, "games": {},
                "steps": [{"step": 1, "levels": 1, "cups": ["Cup"], "minWindowMs": 250, "loss": [0, 1]}]}
        cases = [
            ("no steps", {k: v for k, v in good.items() if k != "steps"}, "'steps' is missing"),
            ("two cups", dict(good, steps=[dict(good["steps"][0], cups=["Cup", "Cup"])]), "/steps/0/cups: a level has 1, 3, 4 or 5 cups"),
            ("a cup that is not a part", dict(good, steps=[dict(good["steps"][0], cups=["Mug"])]), "no cup part named 'Mug'"),
            ("not JSON", "{", "plan.json"),
        ]
        for name, plan, message in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as d:
                path = os.path.join(d, "plan.json")
                with open(path, "w") as f:
                    f.write(plan if isinstance(plan, str) else json.dumps(plan))
                with self.assertRaises(G.PlanError) as caught:
                    G.load_plan(path)
                self.assertIn(message, str(caught.exception))


@unittest.skipUnless(os.environ.get("CUPMATCH_PROGRAM"), "needs the cupmatch program")
class RunTest(unittest.TestCase):
    """One step of two single-cup levels from a handful of launchers, measured for real."""

    def test_it_keeps_levels_that_meet_the_step_and_the_loader_takes_them(self):
        program = os.environ["CUPMATCH_PROGRAM"]
        plan = {
            "seed": 3, "launcherSamples": 48, "batch": 8, "rounds": 3,
            "launchers": {"x": [4.6, 5.9], "y": [3.4, 5.8], "z": [-0.8, 2.0], "pitch": [0, 45], "yaw": [75, 115]},
            "cupArea": AREA,
            "games": {"seeds": 4, "exact": 40, "person": 80, "loose": 150, "minWinShare": 0.75, "maxP90Seconds": 90,
                      "maxUnresolvedShare": 0.25},
            "steps": [{"step": 1, "levels": 2, "cups": ["Cup"], "minWindowMs": 300, "loss": [0, 0.25]}],
        }
        with tempfile.TemporaryDirectory() as d:
            content = os.path.join(d, "content")
            shutil.copytree(os.path.join(ROOT, "content"), content)
            path = os.path.join(d, "plan.json")
            with open(path, "w") as f:
                json.dump(plan, f)
            log = collections.Counter()
            analyzer = G.Analyzer(program, content, 4)
            try:
                kept = G.generate(G.load_plan(path), analyzer, log, say=lambda *_: None)
            finally:
                analyzer.close()
            self.assertEqual(len(kept), 2)
            self.assertGreater(log["launcher misses the character"], 0, "some sampled launchers aim past the character")
            for level in kept:
                self.assertEqual(len(level["cups"]), 1)
                self.assertGreaterEqual(level["games"][40]["won"], 3)
            G.write_levels(content, G.as_content(kept))
            checked = subprocess.run([program, "--check-content", content], capture_output=True, text=True)
            self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
            with open(os.path.join(content, "levels.json")) as f:
                records = json.load(f)
            self.assertEqual(records["Levels"], ["Level01", "Level02"])
            self.assertEqual([r["step"] for r in records["LevelDatas"]], [1, 1])
            self.assertFalse(os.path.exists(os.path.join(content, "templates", "level_03.json")), "old levels are gone")


if __name__ == "__main__":
    unittest.main()
