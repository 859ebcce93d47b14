#!/usr/bin/env python3
"""Checks from outside that the street of the day is the day's alone.

The headless simulator plays the street of DAY twice, with the run started at different moments
and by different buttons (the menu's PLAY at once; the daily page's PLAY a second and a half
later, on a profile with upgrades, the game booted on another seed), and the street of OTHER
once. A run keeps going (collisions
held off, straight on) for the given frames. The street is the order in which the track pieces
and their designs come onto the road, as the trace's `GameScript.pathObject` and
`GameScript.designObject` show them; the moment the run started does not enter it.

    tools/daily-streets.py [--velmora build/release/velmora] [--day 2027-01-02] [--other DAY]
                           [--frames 3600]

Prints what each run laid and one verdict line ("VERDICT: PASS" or "VERDICT: FAIL ...");
exits 0 when both runs of DAY laid the same street and OTHER's differs, 1 otherwise.
"""
import argparse
import datetime
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
FIELDS = "GameScript.pathObject,GameScript.designObject,GameScript.gameStarted,DailyRun.day"


def script(start_frame, via_daily_page, frames):
    lines = ["at 1 set GameScript.isTutorialOn false"]
    if via_daily_page:
        lines += [f"at {start_frame - 3} click MenuDailyButton", f"at {start_frame} click DailyPlayButton"]
    else:
        lines.append(f"at {start_frame} click PlayButton")
    # While `reviving` is set no contact crashes the runner; a power-up's flash clears it, so it
    # is raised again every five seconds.
    lines += [f"at {f} set PlayerController.reviving true" for f in range(start_frame + 1, frames, 300)]
    return "\n".join(lines) + "\n"


def street(velmora, day, start_frame, via_daily_page, frames, profile_words, boot_seed=None):
    """The pieces (and designs) in the order they came onto the road, and the day the game ran."""
    with tempfile.TemporaryDirectory() as tmp:
        s = os.path.join(tmp, "run.txt")
        with open(s, "w") as f:
            f.write(script(start_frame, via_daily_page, frames))
        args = [velmora, "--headless", "--level", "1", "--daily", day, "--frames", str(frames),
                "--script", s, "--trace", FIELDS]
        if boot_seed is not None:  # the menu's road laid from another seed than the day's
            args += ["--seed", str(boot_seed)]
        if profile_words:
            p = os.path.join(tmp, "profile.db")
            for words in profile_words:
                subprocess.run([velmora, "profile", "set", *words.split(), "--profile", p], check=True,
                               stdout=subprocess.DEVNULL)
            args += ["--profile", p, "--replays", os.path.join(tmp, "replays")]
        else:
            args.append("--memory-profile")
        out = subprocess.run(args, check=True, capture_output=True, text=True).stdout
    laid, seen, days = [], set(), set()
    for line in out.splitlines():
        t = json.loads(line)
        if not t["GameScript.gameStarted"]:
            continue
        days.add(t["DailyRun.day"])
        for kind in ("pathObject", "designObject"):
            window = t["GameScript." + kind]
            # A piece is on the road once from the moment it is laid to the moment it is taken
            # off: the window's tail holds the newly laid ones.
            for name in window:
                if (kind, name) not in seen:
                    seen.add((kind, name))
                    laid.append(("" if kind == "pathObject" else "design ") + name)
            for gone in [k for k in seen if k[0] == kind and k[1] not in window]:
                seen.discard(gone)
    return laid, days


def first_difference(a, b):
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return i
    return None if len(a) == len(b) else min(len(a), len(b))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--velmora", default=os.path.join(HERE, "..", "build", "release", "velmora"))
    ap.add_argument("--day", default=datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d"))
    ap.add_argument("--other", help="another day (default: the day after DAY)")
    ap.add_argument("--frames", type=int, default=3600)
    a = ap.parse_args()
    day = datetime.date.fromisoformat(a.day)
    other = a.other or (day + datetime.timedelta(days=1)).isoformat()

    upgraded = [f"{k} 2" for k in ("MagnetLevel", "RollerSkatesLevel", "GliderLevel", "PowerMaskLevel",
                                   "SuperBikeLevel")] + ["SetPlayerProfile 1", "Tutorial 0", "Coins 5000"]
    runs = [
        (f"{a.day}, menu PLAY at frame 5, fresh profile", street(a.velmora, a.day, 5, False, a.frames, [])),
        (f"{a.day}, daily page PLAY at frame 95, upgraded profile, booted on seed 99",
         street(a.velmora, a.day, 95, True, a.frames - 90, upgraded, boot_seed=99)),
        (f"{other}, menu PLAY at frame 5, fresh profile", street(a.velmora, other, 5, False, a.frames, [])),
    ]
    for name, (laid, days) in runs:
        print(f"{name}: {len(laid)} pieces, day {'/'.join(sorted(days)) or '(none)'}: {' '.join(laid[:12])} ...")
    (_, (a1, d1)), (_, (a2, d2)), (_, (b1, d3)) = runs
    problems = []
    if len(a1) < 8:
        problems.append(f"the run laid only {len(a1)} pieces: too short to compare streets")
    if d1 != {a.day} or d2 != {a.day} or d3 != {other}:
        problems.append("a run did not play as the daily run of its day (DailyRun.day)")
    n = min(len(a1), len(a2))  # the later start has had less time to run
    same = first_difference(a1[:n], a2[:n])
    if same is not None:
        problems.append(f"the two runs of {a.day} lay different streets from piece {same + 1}: "
                        f"{a1[same]} / {a2[same]}")
    else:
        print(f"{a.day} twice: the same street, {n} pieces compared")
    m = min(len(a1), len(b1))
    other_diff = first_difference(a1[:m], b1[:m])
    if other_diff is None:
        problems.append(f"{other} lays the same street as {a.day} ({m} pieces)")
    else:
        print(f"{other}: another street, apart from piece {other_diff + 1}")
    print("VERDICT: " + ("PASS" if not problems else "FAIL: " + "; ".join(problems)))
    return 0 if not problems else 1


if __name__ == "__main__":
    sys.exit(main())
