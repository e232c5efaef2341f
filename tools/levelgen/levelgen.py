#!/usr/bin/env python3
"""Lays out the regular levels, measures each with the game's own analysis, keeps what meets its
step's targets, and writes the kept ones as content. Run by hand, never at play time:

    tools/levelgen/levelgen.py --plan tools/levelgen/plan.json --program build/test/app/cupmatch \
        --content content [--out content] [--jobs N]

How it works (content/README.md, "Generated levels", says more):
  1. launchers: samples launcher placements on the +x side and sweeps each one's first shot with
     no cup in reach, so that it learns where a tap at each moment sends the ball (its landings);
  2. layouts: for a launcher, puts the step's cups where its landings gather, each cup over the
     longest run of tap moments whose landings fit inside it, and mirrors half of them to -x;
  3. windows: sweeps the layouts' shots with the cups in place; a layout whose every cup takes
     fewer tap moments than the step asks for is refused;
  4. games: plays the rest with the bot at the plan's tap errors and keeps a layout only if its
     figures fall inside the step's targets; the in-play sweep then checks the cups keep what
     enters them.
Every refusal is counted by its reason and printed, so that a plan that asks for too much shows
where.
"""
import argparse
import collections
import copy
import json
import math
import os
import random
import shutil
import subprocess
import sys
import tempfile

FRAME_MS = 1000.0 / 60.0
# Where a ball comes down inside a cup without touching its rim (the inner half-width less the
# ball's radius, a little less for the ball's slant), and how much room each cup takes.
CUP_KINDS = {
    "Cup": {"catch": 0.24, "half": 0.46},
    "Wide Cup": {"catch": 0.52, "half": 0.8},
}
CUP_GAP = 0.2  # between two cups' walls
BOARD = {1: "Single", 3: "Triple", 4: "Quadruple", 5: "Quintuple"}
COLOURS = ["Blue", "Green", "Orange", "Red", "Yellow"]


class PlanError(Exception):
    pass


def load_plan(path):
    try:
        with open(path) as f:
            plan = json.load(f)
    except (OSError, ValueError) as e:
        raise PlanError(f"{path}: {e}")
    for key in ("seed", "launchers", "cupArea", "games", "steps"):
        if key not in plan:
            raise PlanError(f"{path}: '{key}' is missing")
    for i, step in enumerate(plan["steps"]):
        for key in ("step", "levels", "cups", "minWindowMs", "loss"):
            if key not in step:
                raise PlanError(f"{path}: /steps/{i}: '{key}' is missing")
        if len(step["cups"]) not in BOARD:
            raise PlanError(f"{path}: /steps/{i}/cups: a level has 1, 3, 4 or 5 cups, not {len(step['cups'])}")
        for kind in step["cups"]:
            if kind not in CUP_KINDS:
                raise PlanError(f"{path}: /steps/{i}/cups: no cup part named '{kind}'")
    return plan


# ---- layouts ----

def sample_launcher(rng, box):
    """A launcher on the +x side: position and rotation [-pitch, yaw, 0]."""
    u = lambda r: rng.uniform(r[0], r[1])
    pos = [round(u(box["x"]), 3), round(u(box["y"]), 3), round(u(box["z"]), 3)]
    rot = [round(-u(box["pitch"]), 1), round(-u(box["yaw"]), 1), 0]
    return {"position": pos, "rotation": rot}


def mirror_launcher(launcher):
    p, r = launcher["position"], launcher["rotation"]
    return {"position": [-p[0], p[1], p[2]], "rotation": [r[0], -r[1], r[2]]}


def runs(taps, letter):
    """(first index, length) of every run of `letter` in the tap string."""
    out, i = [], 0
    while i < len(taps):
        if taps[i] != letter:
            i += 1
            continue
        j = i
        while j < len(taps) and taps[j] == letter:
            j += 1
        out.append((i, j - i))
        i = j
    return out


def catch_runs(landings, kind, area):
    """For each tap moment a, the longest run a..b whose landings fit in one cup of `kind`
    inside `area`: (a, frames, centre x, centre z)."""
    catch = CUP_KINDS[kind]["catch"]
    half = CUP_KINDS[kind]["half"]
    out = []
    n = len(landings)
    for a in range(n):
        if landings[a] is None:
            continue
        lo_x = hi_x = landings[a][0]
        lo_z = hi_z = landings[a][1]
        best = None
        for b in range(a, n):
            p = landings[b]
            if p is None:
                break
            lo_x, hi_x = min(lo_x, p[0]), max(hi_x, p[0])
            lo_z, hi_z = min(lo_z, p[1]), max(hi_z, p[1])
            if hi_x - lo_x > 2 * catch or hi_z - lo_z > 2 * catch:
                break
            cx, cz = (lo_x + hi_x) / 2, (lo_z + hi_z) / 2
            if area["x"][0] + half <= cx <= area["x"][1] - half and area["z"][0] <= cz <= area["z"][1]:
                best = (a, b - a + 1, cx, cz)
        if best:
            out.append(best)
    return out


def place_cups(landings, kinds, area):
    """Cups of `kinds` over disjoint runs of tap moments, as long as can be, none overlapping;
    (cups largest x first as [(kind, x, z, frames)], None) or (None, why)."""
    options = {kind: sorted(catch_runs(landings, kind, area), key=lambda r: -r[1])[:40] for kind in set(kinds)}
    if any(not options[k] for k in kinds):
        return None, "no landings fit a cup"
    best, best_score = None, -1
    order = list(kinds)

    def fits(chosen):
        for i in range(len(chosen)):
            for j in range(i + 1, len(chosen)):
                (ki, ri), (kj, rj) = chosen[i], chosen[j]
                # tap moments disjoint
                if not (ri[0] + ri[1] <= rj[0] or rj[0] + rj[1] <= ri[0]):
                    return False
                room = CUP_KINDS[ki]["half"] + CUP_KINDS[kj]["half"] + CUP_GAP
                if abs(ri[2] - rj[2]) < room and abs(ri[3] - rj[3]) < room:
                    return False
        return True

    def search(i, chosen):
        nonlocal best, best_score
        if i == len(order):
            score = min(r[1] for _, r in chosen)
            if score > best_score:
                best, best_score = list(chosen), score
            return
        for r in options[order[i]]:
            if best_score >= 0 and r[1] <= best_score:
                break  # sorted longest first: nothing after can raise the minimum
            chosen.append((order[i], r))
            if fits(chosen):
                search(i + 1, chosen)
            chosen.pop()

    search(0, [])
    if best is None:
        return None, "the cups cannot stand apart"
    cups = sorted(((k, round(r[2], 3), round(r[3], 3), r[1]) for k, r in best), key=lambda c: -c[1])
    return cups, None


def mirror_cups(cups):
    return sorted(((k, -x, z, f) for k, x, z, f in cups), key=lambda c: -c[1])


def level_tree(name, cups, launchers):
    """A level as a designer writes it: the parts placed, the level's own objects named."""
    cup_names = ["Cup%d" % i for i in range(len(cups))]
    children = [{
        "name": "Cups",
        "components": [{"type": "CupController", "_cups": ["Cups/%s:CupBehaviour" % n for n in cup_names]}],
        "children": [
            dict({"template": kind, "name": n, "position": [x, 0.0, z]}, **({"rotation": [0, 180, 0]} if x < 0 else {}))
            for n, (kind, x, z, _) in zip(cup_names, cups)
        ],
    }]
    for i, l in enumerate(launchers):
        children.append({"template": "Launcher", "name": "Launcher%d" % i, "position": l["position"], "rotation": l["rotation"]})
    children.append({"template": "Stage"})
    xs = [c[1] for c in cups]
    children.append({"name": "BoardParent", "position": [round(sum(xs) / len(xs), 3), 4.6, -2.5]})
    return {
        "name": name,
        "components": [
            {
                "type": "LevelBehaviour",
                "_player": "Stage/Character:PlayerBehaviour",
                "_cupController": "Cups:CupController",
                "_ballBoardParent": "BoardParent",
                "_ballLaunchers": ["Launcher%d:BallLauncherBehaviour" % i for i in range(len(launchers))],
            },
            {"type": "PlayVolume", "shape": {"kind": "box", "halfExtents": [8.0, 7.0, 6.0], "center": [0, 6.7, 0]}},
        ],
        "children": children,
    }


def level_record(cups, colours, step, hard):
    n = len(cups)
    return {"BallCountType": BOARD[n], "BallColors": colours, "CupIndices": [True] * n, "step": step, "hard": hard}


# ---- measuring ----

class Analyzer:
    """Runs the game's analysis over candidate levels in a copy of the content."""

    def __init__(self, program, content, jobs):
        self.program, self.content, self.jobs = program, content, jobs
        self.work = tempfile.mkdtemp(prefix="levelgen-")

    def close(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def folder(self, levels):
        """A content folder whose regular levels are `levels`: [(tree, record)]."""
        folder = os.path.join(self.work, "content")
        shutil.rmtree(folder, ignore_errors=True)
        shutil.copytree(self.content, folder)
        write_levels(folder, levels)
        return folder

    def run(self, levels, measure, seeds=1, jitter=40):
        folder = self.folder(levels)
        args = [self.program, "--analyze", "--json", "--content", folder, "--measure", measure,
                "--seeds", str(seeds), "--tap-jitter", str(jitter), "--jobs", str(self.jobs)]
        done = subprocess.run(args, capture_output=True, text=True)
        if done.returncode != 0:
            raise RuntimeError("analysis failed (%d): %s" % (done.returncode, done.stderr.strip()[-2000:]))
        return [l for l in json.loads(done.stdout)["levels"] if not l["tutorial"]]


def write_levels(folder, levels, first_number=1):
    """Replaces the content's regular levels with `levels`: one template file each, the records,
    the template list."""
    tdir = os.path.join(folder, "templates")
    for f in os.listdir(tdir):
        if f.startswith("level_") and f.endswith(".json"):
            os.remove(os.path.join(tdir, f))
    with open(os.path.join(folder, "game.json")) as f:
        game = json.load(f)
    with open(os.path.join(folder, "levels.json")) as f:
        records = json.load(f)
    kept = [t for t in game["templates"] if not os.path.basename(t).startswith("level_")]
    names = []
    for i, (tree, _) in enumerate(levels):
        rel = "templates/level_%02d.json" % (first_number + i)
        with open(os.path.join(folder, rel), "w") as f:
            f.write(dump(tree) + "\n")
        names.append(rel)
        if "templates/parts/stage.json" not in game.get("parts", []):
            game.setdefault("parts", []).append("templates/parts/stage.json")
    tutorial_at = next((i for i, t in enumerate(kept) if "tutorial" in t), -1)
    game["templates"] = kept[:tutorial_at + 1] + names + kept[tutorial_at + 1:]
    records["Levels"] = [tree["name"] for tree, _ in levels]
    records["LevelDatas"] = [record for _, record in levels]
    with open(os.path.join(folder, "game.json"), "w") as f:
        f.write(dump(game) + "\n")
    with open(os.path.join(folder, "levels.json"), "w") as f:
        f.write(dump(records) + "\n")


def dump(value):
    """JSON as the content is written: short lists and objects on one line."""
    one = json.dumps(value)
    if len(one) <= 100 or not isinstance(value, (dict, list)):
        return one

    def at(v, indent):
        line = json.dumps(v)
        if len(line) + indent <= 100 or not isinstance(v, (dict, list)):
            return line
        pad = " " * (indent + 2)
        if isinstance(v, dict):
            items = [pad + json.dumps(k) + ": " + at(x, indent + 2) for k, x in v.items()]
            return "{\n" + ",\n".join(items) + "\n" + " " * indent + "}"
        return "[\n" + ",\n".join(pad + at(x, indent + 2) for x in v) + "\n" + " " * indent + "]"

    return at(value, 0)


# ---- judging ----

def cup_windows(taps, cups):
    """The longest run of tap moments into each cup slot, in frames."""
    return [max([n for _, n in runs(taps, str(slot))] or [0]) for slot in range(cups)]


def judge_windows(level, cups, step, hard, roles=None):
    """None when every scoring launcher reaches every cup through a window the step allows and
    every guard's ball is saved only through the step's saving window; else why."""
    need = (step.get("hardMinWindowMs", 150) if hard else step["minWindowMs"]) / FRAME_MS
    if any(not f["inside"] for f in level["framing"].values()):
        return "out of the framing"
    roles = roles or ["score"] * len(level["launchers"])
    for launcher, role in zip(level["launchers"], roles):
        taps = launcher["taps"]
        if not taps.endswith("x"):
            return "a ball let through misses the character"
        if role == "guard":
            if any(c.isdigit() or c == "!" for c in taps):
                return "a guard's ball lands in a cup"
            lo, hi = step.get("hardGuardSaveMs", step["guardSaveMs"]) if hard else step["guardSaveMs"]
            first, frames, flanked = save_run(taps)
            if not flanked or not lo / FRAME_MS <= frames <= hi / FRAME_MS:
                return "a guard's saving window is off the step's"
            continue
        windows = cup_windows(taps, cups)
        if min(windows) + 0.01 < need:
            return "a cup's window is short"
    return None


def judge_games(games, step, hard, targets):
    """games: {jitter: bot figures}. None when inside the step's targets; else why."""
    g40, g80 = games[targets["exact"]], games[targets["person"]]
    if g40["won"] < targets["minWinShare"] * g40["games"]:
        return "won too seldom at %d ms" % targets["exact"]
    if g40.get("p90WinSeconds") is None or g40["p90WinSeconds"] > targets["maxP90Seconds"]:
        return "too slow at %d ms" % targets["exact"]
    if g80["unresolved"] > targets["maxUnresolvedShare"] * g80["games"]:
        return "unresolved at %d ms" % targets["person"]
    lo, hi = step["hardLoss"] if hard else step["loss"]
    loss = g80["lost"] / g80["games"]
    if loss < lo - 1e-9:
        return "too safe at %d ms" % targets["person"]
    if loss > hi + 1e-9:
        return "too risky at %d ms" % targets["person"]
    if "minWinShareLoose" in step:
        g150 = games[targets["loose"]]
        if g150["won"] < step["minWinShareLoose"] * g150["games"]:
            return "won too seldom at %d ms" % targets["loose"]
    return None


# ---- the run ----

def launcher_catalogue(analyzer, plan, rng, count, log):
    """Sampled launchers with their landings, measured with the one cup far out of their reach."""
    far = [("Cup", -5.0, 0.3, 0)]
    sampled = [sample_launcher(rng, plan["launchers"]) for _ in range(count)]
    levels = [(level_tree("Probe%03d" % i, far, [l]), level_record(far, ["Red"], 1, False)) for i, l in enumerate(sampled)]
    measured = analyzer.run(levels, "windows")
    out = []
    for l, m in zip(sampled, measured):
        launch = m["launchers"][0]
        if not launch["taps"].endswith("x"):
            log["launcher misses the character"] += 1
            continue
        out.append(dict(l, landings=launch["landings"], taps=launch["taps"]))
    return out


def save_run(taps):
    """(first index, frames) of the longest run of tap moments that keep the ball off the
    character, and whether a hit lies on both sides of it, so that both a late and an early tap
    cost."""
    best, i = (0, 0, False), 0
    while i < len(taps):
        if taps[i] == "x":
            i += 1
            continue
        j = i
        while j < len(taps) and taps[j] != "x":
            j += 1
        if j - i > best[1]:
            best = (i, j - i, i > 0 and j < len(taps))
        i = j
    return best


def runs_into(landings, cup):
    """The longest run of consecutive tap moments whose landings fall inside `cup` (kind, x, z,
    ...): (first index, frames)."""
    kind, x, z = cup[0], cup[1], cup[2]
    catch = CUP_KINDS[kind]["catch"]
    best, start = (0, 0), None
    for i, p in enumerate(list(landings) + [None]):
        inside = p is not None and abs(p[0] - x) <= catch and abs(p[1] - z) <= catch
        if inside and start is None:
            start = i
        elif not inside and start is not None:
            if i - start > best[1]:
                best = (start, i - start)
            start = None
    return best


def guard_fits(launcher, step, hard, plan):
    """Whether a launcher's ball, sent to the side without cups, makes the saving window the
    step asks for: hits on both sides of it and late enough that a player sees the ball first."""
    lo, hi = step.get("hardGuardSaveMs", step["guardSaveMs"]) if hard else step["guardSaveMs"]
    first, frames, flanked = save_run(launcher["taps"])
    return flanked and first >= plan.get("reactionFrames", 24) and lo / FRAME_MS <= frames <= hi / FRAME_MS


def propose(catalogue, step, plan, rng, log, hard=False, used=(), spoilt=()):
    """A layout for the step: a launcher of the catalogue with the step's cups where its landings
    gather, as many more launchers as the step wants that also score into every cup, and guards:
    launchers on the other side whose balls only want saving, through the step's saving window.
    None when the catalogue has no such layout this time. A launcher in `used` leads a layout only
    when every one is, so that levels differ; a guard in `spoilt` is not taken again."""
    fresh = [l for l in catalogue if tuple(l["position"]) not in used]
    launcher = rng.choice(fresh or catalogue)
    cups, why = place_cups(launcher["landings"], step["cups"], plan["cupArea"])
    if cups is None:
        log[why] += 1
        return None
    need = (step.get("hardMinWindowMs", 150) if hard else step["minWindowMs"]) / FRAME_MS
    scorers = [launcher]
    others = [l for l in catalogue if l is not launcher and all(runs_into(l["landings"], c)[1] >= need for c in cups)]
    if len(others) < step.get("scorers", 1) - 1:
        log["too few launchers score into the cups"] += 1
        return None
    scorers += rng.sample(others, step.get("scorers", 1) - 1)
    guards = []
    count = step.get("hardGuards", step.get("guards", 0)) if hard else step.get("guards", 0)
    if count:
        fitting = [l for l in catalogue if guard_fits(l, step, hard, plan) and tuple(l["position"]) not in spoilt]
        if len(fitting) < count:
            log["too few launchers guard the other side"] += 1
            return None
        guards = rng.sample(fitting, count)
    guards_sampled = guards
    place = lambda l: {"position": l["position"], "rotation": l["rotation"]}
    scorers = [place(l) for l in scorers]
    guards = [mirror_launcher(place(l)) for l in guards]
    if rng.random() < 0.5:
        cups = mirror_cups(cups)
        scorers = [mirror_launcher(l) for l in scorers]
        guards = [mirror_launcher(l) for l in guards]
    # Guards fire between the scorers, so that no two of one kind come back to back more than needed.
    launchers, roles = [], []
    for i in range(max(len(scorers), len(guards))):
        for group, role in ((scorers, "score"), (guards, "guard")):
            if i < len(group):
                launchers.append(group[i])
                roles.append(role)
    colours = rng.sample(COLOURS, len(cups))
    return {"cups": cups, "launchers": launchers, "roles": roles, "colours": colours, "lead": tuple(launcher["position"]),
            "guards": [tuple(l["position"]) for l in guards_sampled]}


def generate(plan, analyzer, log, say=print, launchers=None):
    """The kept levels. `launchers`, a file: the sampled launchers are read from it when it holds
    them for this plan, else measured and written to it, as sampling is the longest stage."""
    rng = random.Random(plan["seed"])
    targets = plan["games"]
    key = {"seed": plan["seed"], "box": plan["launchers"], "count": plan.get("launcherSamples", 200)}
    catalogue = None
    if launchers and os.path.exists(launchers):
        with open(launchers) as f:
            saved = json.load(f)
        if saved.get("plan") == key:
            catalogue = saved["launchers"]
            rng = random.Random(saved["state"])
    if catalogue is None:
        catalogue = launcher_catalogue(analyzer, plan, rng, plan.get("launcherSamples", 200), log)
        if launchers:
            state = rng.random()
            with open(launchers, "w") as f:
                json.dump({"plan": key, "state": state, "launchers": catalogue}, f)
            rng = random.Random(state)
        else:
            rng = random.Random(rng.random())
    say("launchers that reach the character: %d" % len(catalogue))
    kept_levels = []
    used = set()  # the leading launchers of kept levels, as sampled (before any mirroring)
    # Guards whose layout an exact player could not win: a ball the player cannot judge in time,
    # however well the rest of the level is laid out. Not offered again.
    spoilt = set()
    number = 0
    hard_every = plan.get("hardEvery", 0)
    hard_from = plan.get("hardFrom", 1)
    for step in plan["steps"]:
        wanted = []
        for _ in range(step["levels"]):
            number += 1
            wanted.append(bool(hard_every) and number >= hard_from and number % hard_every == 0)
        kept = {True: [], False: []}
        for attempt in range(plan.get("rounds", 8)):
            need = {h: wanted.count(h) - len(kept[h]) for h in (True, False)}
            if need[True] <= 0 and need[False] <= 0:
                break
            batch = []
            tries = 0
            while len(batch) < plan.get("batch", 48) and tries < 50 * plan.get("batch", 48):
                tries += 1
                # Hard layouts in the share the step still wants of them.
                hard = need[True] > 0 and (need[False] <= 0 or rng.random() < need[True] / (need[True] + need[False]))
                layout = propose(catalogue, step, plan, rng, log, hard, used, spoilt)
                if layout:
                    batch.append((layout, hard))
            names = ["Gen%03d" % i for i in range(len(batch))]
            windows = analyzer.run([(level_tree(n, b["cups"], b["launchers"]), level_record(b["cups"], b["colours"], step["step"], h))
                                    for n, (b, h) in zip(names, batch)], "windows") if batch else []
            fit = []
            for (b, hard), m in zip(batch, windows):
                why = judge_windows(m, len(b["cups"]), step, hard, b.get("roles"))
                if why:
                    log[why] += 1
                else:
                    fit.append((b, hard))
            if not fit:
                continue
            levels = [(level_tree("Gen%03d" % i, b["cups"], b["launchers"]), level_record(b["cups"], b["colours"], step["step"], hard))
                      for i, (b, hard) in enumerate(fit)]
            games = {}
            for jitter in sorted({targets["exact"], targets["person"], targets["loose"]}):
                for i, m in enumerate(analyzer.run(levels, "games", seeds=targets["seeds"], jitter=jitter)):
                    games.setdefault(i, {})[jitter] = m["bot"]
            passed = []
            for i, (b, hard) in enumerate(fit):
                why = judge_games(games[i], step, hard, targets)
                if why:
                    log[why] += 1
                    if why.startswith("won too seldom at %d" % targets["exact"]):
                        spoilt.update(b.get("guards", ()))
                elif len(kept[hard]) + sum(1 for _, h, _ in passed if h == hard) < wanted.count(hard):
                    passed.append((b, hard, games[i]))
            if passed:
                inplay = analyzer.run([(level_tree("Gen%03d" % i, b["cups"], b["launchers"]),
                                        level_record(b["cups"], b["colours"], step["step"], hard))
                                       for i, (b, hard, _) in enumerate(passed)], "in-play")
                for (b, hard, g), m in zip(passed, inplay):
                    p = m["inPlay"]
                    if p["reentries"] > 0 or (p["cupEntries"] and p["keptEntries"] < 0.98 * p["cupEntries"]):
                        log["cups lose balls in play"] += 1
                        continue
                    if b["lead"] in used:
                        log["its launcher leads a kept level already"] += 1
                        continue
                    used.add(b["lead"])
                    kept[hard].append(dict(b, hard=hard, games=g))
            say("step %d round %d: %d of %d regular, %d of %d hard" % (step["step"], attempt + 1, len(kept[False]),
                wanted.count(False), len(kept[True]), wanted.count(True)))
        for hard in (False, True):
            if len(kept[hard]) < wanted.count(hard):
                raise RuntimeError("step %d: only %d of %d %s levels met the targets" %
                                   (step["step"], len(kept[hard]), wanted.count(hard), "hard" if hard else "regular"))
        queues = {h: list(kept[h]) for h in (True, False)}
        for h in wanted:
            level = queues[h].pop(0)
            level["step"] = step["step"]
            kept_levels.append(level)
    return kept_levels


def as_content(kept):
    return [(level_tree("Level%02d" % (i + 1), k["cups"], k["launchers"]), level_record(k["cups"], k["colours"], k["step"], k["hard"]))
            for i, k in enumerate(kept)]


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--plan", required=True)
    ap.add_argument("--program", required=True, help="the cupmatch program, for its --analyze")
    ap.add_argument("--content", required=True, help="the content folder to start from")
    ap.add_argument("--out", help="the content folder to write the levels into (default: only report)")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    ap.add_argument("--launchers", help="a file to keep the sampled launchers in between runs of one plan")
    args = ap.parse_args(argv)
    try:
        plan = load_plan(args.plan)
    except PlanError as e:
        print("levelgen: %s" % e, file=sys.stderr)
        return 2
    log = collections.Counter()
    analyzer = Analyzer(args.program, args.content, args.jobs)
    try:
        kept = generate(plan, analyzer, log, launchers=args.launchers)
    except RuntimeError as e:
        print("levelgen: %s" % e, file=sys.stderr)
        print_refusals(log, sys.stderr)
        return 1
    finally:
        analyzer.close()
    print_refusals(log, sys.stdout)
    if args.out:
        write_levels(args.out, as_content(kept))
        print("wrote %d levels into %s" % (len(kept), args.out))
    return 0


def print_refusals(log, out):
    print("refused, by reason:", file=out)
    for why, n in sorted(log.items(), key=lambda kv: -kv[1]):
        print("  %5d  %s" % (n, why), file=out)


if __name__ == "__main__":
    sys.exit(main())
